#!/usr/bin/env bash
# Makes the Debian package from a Release build without tests or benchmarks
# and prints its path:
#   scripts/make-deb.sh [BUILD_FOLDER]        (default: build-deb)
# Install it with: sudo apt-get install ./k7q2-upgrader_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}"

build=${1:-build-deb}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DK7_BUILD_TESTS=OFF -DK7_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB) >&2
ls "$PWD/$build"/k7q2-upgrader_*.deb
