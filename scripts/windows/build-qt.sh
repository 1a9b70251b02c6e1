#!/usr/bin/env bash
# Builds Qt 5.15 for 64-bit Windows with MinGW-w64, once: Qt Core, Gui,
# Widgets, Test, the Windows platform plugin and styles, the JPEG and ICO image
# plugins (the window's pictures), and Qt Serial Port,
# installed into a cache folder that later runs reuse.
#   scripts/windows/build-qt.sh
# K7_WINDOWS_CACHE     the cache folder (default ~/.cache/k7q2-windows)
# K7_QTSERIALPORT_TARBALL  the Qt Serial Port source tarball (default
#                      ../shared/third_party/qtserialport-everywhere-src-5.15.8.tar.xz
#                      beside the project); when it is missing, the upstream
#                      release is fetched, and only used if its SHA-256 is
#                      given in K7_QTSERIALPORT_SHA256 and matches.
# K7_JOBS              parallel compile jobs (default 2)
# Qt's own sources come from Debian's qtbase source package of the machine's
# suite (a deb-src entry is added for it), with Debian's patches applied.
# It prints the Qt folder at the end; scripts/windows/build.sh uses it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/windows/common.sh

scripts/install-deps.sh "${K7_WINDOWS_PACKAGES[@]}"

if [ -f "$K7_WINDOWS_QT/$K7_WINDOWS_QT_STAMP" ]; then
    echo "$K7_WINDOWS_QT"
    exit 0
fi

tarball=${K7_QTSERIALPORT_TARBALL:-$root/../shared/third_party/qtserialport-everywhere-src-$K7_WINDOWS_QT_VERSION.tar.xz}
jobs=${K7_JOBS:-2}
work=$K7_WINDOWS_CACHE/work
mkdir -p "$work"

fetch_qtbase() {
    local existing
    existing=$(find "$work" -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -n 1)
    if [ -n "$existing" ]; then
        echo "$existing"
        return
    fi
    scripts/windows/add-source-entries.sh
    (cd "$work" && apt-get source -qq qtbase-opensource-src >&2)
    find "$work" -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -n 1
}

# The compilers with POSIX threads (std::thread and std::mutex work), chosen
# for this build alone through a folder of links rather than the machine's
# alternatives.
make_toolchain_links() {
    local bin=$K7_WINDOWS_CACHE/toolchain/bin tool name
    mkdir -p "$bin"
    for tool in /usr/bin/x86_64-w64-mingw32-*; do
        name=$(basename "$tool")
        ln -sf "$tool" "$bin/$name"
    done
    for name in gcc g++ c++ cpp; do
        ln -sf "/usr/bin/x86_64-w64-mingw32-$name-posix" "$bin/x86_64-w64-mingw32-$name"
    done
    echo "$bin"
}

configure_qtbase() {
    local source=$1 build=$2 toolchain=$3
    mkdir -p "$build"
    [ -f "$build/Makefile" ] && return 0
    (cd "$build" && "$source/configure" -prefix "$K7_WINDOWS_QT" \
        -xplatform win32-g++ -device-option "CROSS_COMPILE=$toolchain/x86_64-w64-mingw32-" \
        -release -opensource -confirm-license -nomake examples -nomake tests \
        -no-opengl -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz \
        -no-dbus -no-icu -no-openssl -no-feature-tabletevent \
        -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase \
        -no-sql-db2 -no-sql-oci -no-sql-tds -no-sql-sqlite2)
}

# Only the modules the programs use (with the host tools that build them), and
# the plugins a window needs; each built, then installed.
build_qtbase() {
    local build=$1 module plugin
    local modules=(sub-moc sub-rcc sub-uic sub-corelib sub-winmain sub-gui sub-platformsupport sub-widgets
        sub-testlib)
    make -C "$build" -j"$jobs" sub-qmake-qmake-aux-pro-install_subtargets sub-src-qmake_all
    make -C "$build" install_syncqt install_mkspecs
    make -C "$build/src" -j"$jobs" "${modules[@]}" sub-3rdparty-libjpeg
    for module in "${modules[@]}"; do
        make -C "$build/src" "$module-install_subtargets"
    done
    make -C "$build/src" sub-plugins-qmake_all
    for plugin in platforms/windows styles/windowsvista imageformats/jpeg imageformats/ico; do
        make -C "$build/src/plugins/$plugin" -j"$jobs" install
    done
}

fetch_serialport_tarball() {
    if [ -f "$tarball" ]; then
        echo "$tarball"
        return
    fi
    if [ -z "${K7_QTSERIALPORT_SHA256:-}" ]; then
        echo "No Qt Serial Port sources at $tarball; name the tarball in K7_QTSERIALPORT_TARBALL," >&2
        echo "or give K7_QTSERIALPORT_SHA256 so the upstream release can be fetched and checked." >&2
        exit 1
    fi
    local fetched=$work/qtserialport-everywhere-opensource-src-$K7_WINDOWS_QT_VERSION.tar.xz
    local version_path=${K7_WINDOWS_QT_VERSION%.*}/$K7_WINDOWS_QT_VERSION
    curl -fL -o "$fetched.part" \
        "https://download.qt.io/archive/qt/$version_path/submodules/$(basename "$fetched")"
    echo "$K7_QTSERIALPORT_SHA256  $fetched.part" | sha256sum -c - >&2
    mv "$fetched.part" "$fetched"
    echo "$fetched"
}

build_serialport() {
    local sources build=$work/qtserialport-build
    sources=$(fetch_serialport_tarball)
    rm -rf "$work/qtserialport-src" "$build"
    mkdir -p "$work/qtserialport-src" "$build"
    tar -xf "$sources" -C "$work/qtserialport-src" --strip-components=1
    # Sources taken from a tag carry no forwarding headers (QtSerialPort/...);
    # qmake generates them only in what it takes for a git checkout.
    mkdir -p "$work/qtserialport-src/.git"
    (cd "$build" && "$K7_WINDOWS_QT/bin/qmake" "$work/qtserialport-src" &&
        make -j"$jobs" && make install)
}

started=$(date +%s)
source_dir=$(fetch_qtbase)
toolchain=$(make_toolchain_links)
configure_qtbase "$source_dir" "$work/qtbase-build" "$toolchain"
build_qtbase "$work/qtbase-build"
build_serialport
touch "$K7_WINDOWS_QT/$K7_WINDOWS_QT_STAMP"
echo "Qt for Windows built in $(( ($(date +%s) - started) / 60 )) minutes" >&2
echo "$K7_WINDOWS_QT"
