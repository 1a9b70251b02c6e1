#!/usr/bin/env bash
# Builds the tool and runs it from its installation folder.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}"

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build/dist"
exec ./K7Q2_upgrader "$@"
