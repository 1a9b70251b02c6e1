#!/usr/bin/env bash
# Builds the tool and runs it from its installation folder: the window with a
# simulated box attached, or with --hardware on the real serial ports only.
# Without a display the same upgrade runs headless through k7q2tool.
# ./run.sh --boxes N shows station mode headless: k7q2tool upgrade --watch
# against N simulated boxes plugged in one after another.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_DISPLAY_PACKAGES[@]}"

# Only the programs it runs and the installation folder they need: the tests,
# benchmarks and picture tools are ./test.sh's to build.
build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target K7Q2_upgrader k7q2tool k7q2-boxsim sample_sets_signed

if [ "${1:-}" = --boxes ]; then
    echo "Station mode: upgrading each of ${2:-?} simulated boxes as it is plugged in." >&2
    exec scripts/run-with-box.sh "$build/dist" ./k7q2tool upgrade --watch "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: upgrading with k7q2tool instead of the window." >&2
    exec scripts/run-with-box.sh "$build/dist" ./k7q2tool upgrade "$@"
fi
exec scripts/run-with-box.sh "$build/dist" ./K7Q2_upgrader "$@"
