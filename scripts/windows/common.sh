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

# use_wine_prefix BUILD: Wine runs in a 64-bit prefix of its own in BUILD.
# No downloads of Wine's .NET and browser engines: the programs need neither.
# No menu builder: it would copy an installer's start-menu entries into this
# machine's own desktop menus, outside the prefix.
use_wine_prefix() {
    export WINEPREFIX=$1/wineprefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}
# libpq, built by build-libpq.sh from Debian's postgresql sources.
K7_WINDOWS_POSTGRESQL_MAJOR=15
K7_WINDOWS_LIBPQ=$K7_WINDOWS_CACHE/libpq-mingw64
K7_WINDOWS_LIBPQ_STAMP=.complete-1
