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

# The newest version of a source package that the package servers hand out
# whole (a security update's sources may be missing where its binaries are
# not), unpacked into a folder.
#   fetch_source_package FOLDER PACKAGE
fetch_source_package() {
    local folder=$1 package=$2 version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        (cd "$folder" && apt-get source -qq "$package=$version" >&2) && return 0
    done
    echo "No sources of $package could be fetched." >&2
    return 1
}

# The unpacked sources of a package in a folder, fetched when none are there
# yet; prints their folder.
#   unpacked_sources FOLDER PACKAGE NAME_PATTERN
unpacked_sources() {
    local folder=$1 package=$2 pattern=$3 existing
    existing=$(find "$folder" -maxdepth 1 -type d -name "$pattern" | head -n 1)
    if [ -z "$existing" ]; then
        scripts/windows/add-source-entries.sh
        fetch_source_package "$folder" "$package"
        existing=$(find "$folder" -maxdepth 1 -type d -name "$pattern" | head -n 1)
    fi
    echo "$existing"
}
