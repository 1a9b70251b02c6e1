# Settings shared by the Windows build scripts, sourced from the project folder.
source scripts/packages.sh
K7_WINDOWS_QT_VERSION=5.15.8
K7_WINDOWS_CACHE=${K7_WINDOWS_CACHE:-$HOME/.cache/k7q2-windows}
K7_WINDOWS_QT=$K7_WINDOWS_CACHE/qt-$K7_WINDOWS_QT_VERSION-mingw64
# Written when the Qt build is complete; a new name when what it holds changes.
K7_WINDOWS_QT_STAMP=.complete-2
# libcrypto, built by build-openssl.sh from Debian's openssl sources.
K7_WINDOWS_OPENSSL=$K7_WINDOWS_CACHE/openssl-mingw64
K7_WINDOWS_OPENSSL_STAMP=.complete-1
