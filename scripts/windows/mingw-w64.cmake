# Cross-building for 64-bit Windows with MinGW-w64 (the compilers with POSIX
# threads), against the Qt that build-qt.sh made; programs run under Wine.
# K7_WINDOWS_QT names that Qt's folder, K7_WINDOWS_OPENSSL the folder of the
# libcrypto that build-openssl.sh made, K7_WINDOWS_LIBPQ the folder of the
# libpq that build-libpq.sh made.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${K7_WINDOWS_QT} ${K7_WINDOWS_OPENSSL} ${K7_WINDOWS_LIBPQ})
set(CMAKE_PREFIX_PATH ${K7_WINDOWS_QT})
set(OPENSSL_ROOT_DIR ${K7_WINDOWS_OPENSSL})
set(OPENSSL_USE_STATIC_LIBS ON)
set(PostgreSQL_ROOT ${K7_WINDOWS_LIBPQ})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
