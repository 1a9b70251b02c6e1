#!/usr/bin/env bash
# Makes the Debian packages from a Release build of the shipped programs only
# (no tests, benchmarks or screenshot tools) and prints their paths, one a
# line: k7q2tool (the command-line tool, headless), k7q2-upgrader (the
# window) and k7q2-boxsim (the simulated box).
#   scripts/make-deb.sh [BUILD_FOLDER]        (default: build-deb)
# Install them with: sudo apt-get install ./k7q2tool_<version>_<arch>.deb ...
# The programs are built with Debian's hardening flags and -g; the packages
# hold them stripped, and each package's debug symbols go to its -dbgsym
# package (.ddeb) beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_DEB_PACKAGES[@]}"

build=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# __DATE__ in the log's banner is the changelog's date, so that a build can be
# made again byte for byte; -Wdate-time would only warn about it.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)
export SOURCE_DATE_EPOCH
cxxflags="$(dpkg-buildflags --get CPPFLAGS | sed 's/-Wdate-time//') $(dpkg-buildflags --get CXXFLAGS)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DK7_BUILD_TESTS=OFF -DK7_BUILD_BENCHMARKS=OFF \
    -DK7_BUILD_TOOLS=OFF -DK7_SYSCONF_DIR=/etc "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/*.deb "$build"/*.ddeb
(cd "$build" && cpack -G DEB) >&2

# split_debug_symbols DEB: strips the programs of DEB as Debian does and puts
# their debug symbols, by build id, into PACKAGE-dbgsym_VERSION_ARCH.ddeb
# beside it; each package's md5sums and size are made anew.
split_debug_symbols() {
    local deb=$1 work package version arch ids=() program id symbols
    work=$(mktemp -d)
    dpkg-deb -R "$deb" "$work/package"
    package=$(dpkg-deb -f "$deb" Package)
    version=$(dpkg-deb -f "$deb" Version)
    arch=$(dpkg-deb -f "$deb" Architecture)
    for program in "$work"/package/usr/bin/*; do
        id=$(readelf -n "$program" 2>/dev/null | sed -n 's/^ *Build ID: //p')
        [ -n "$id" ] || continue
        symbols="$work/symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
        mkdir -p "$(dirname "$symbols")"
        objcopy --only-keep-debug --compress-debug-sections "$program" "$symbols"
        chmod 0644 "$symbols"
        strip --remove-section=.comment --remove-section=.note --strip-unneeded "$program"
        ids+=("$id")
    done
    write_package "$work/package" "$deb"
    if [ ${#ids[@]} -gt 0 ]; then
        mkdir -p "$work/symbols/DEBIAN" "$work/symbols/usr/share/doc"
        ln -s "$package" "$work/symbols/usr/share/doc/$package-dbgsym"
        cat >"$work/symbols/DEBIAN/control" <<CONTROL
Package: $package-dbgsym
Version: $version
Auto-Built-Package: debug-symbols
Architecture: $arch
Maintainer: $(dpkg-deb -f "$deb" Maintainer)
Installed-Size: 0
Depends: $package (= $version)
Section: debug
Priority: optional
Description: debug symbols for $package
Build-Ids: ${ids[*]}
CONTROL
        write_package "$work/symbols" "$(dirname "$deb")/${package}-dbgsym_${version}_${arch}.ddeb"
    fi
    rm -rf "$work"
}

# write_package FOLDER FILE: the package of FOLDER, with its md5sums and
# installed size as they are now.
write_package() {
    local root=$1 size
    (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 -r md5sum) \
        >"$root/DEBIAN/md5sums"
    size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
    sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$root/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz -b "$root" "$2" >/dev/null
}

for deb in "$build"/*.deb; do
    split_debug_symbols "$deb"
done
ls "$PWD/$build"/*.deb
