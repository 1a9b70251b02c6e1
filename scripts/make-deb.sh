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
    -DK7_BUILD_TOOLS=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/*.deb "$build"/*.ddeb
(cd "$build" && cpack -G DEB) >&2
ls "$PWD/$build"/*.deb
