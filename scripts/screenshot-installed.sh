#!/usr/bin/env bash
# Takes the README's picture of the installed window: installs the build into
# a temporary prefix (or takes the copy under K7_PREFIX, for example /usr once
# the Debian package is installed), then starts the installed simulator and
# window under Xvfb from another working directory, as a fresh user, and
# saves the screen.
#   scripts/screenshot-installed.sh [OUTPUT_FILE]   (default docs/screenshots/installed-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/wait-for.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_SCREENSHOT_PACKAGES[@]}"

build=${K7_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target k7q2-screengrab
grab=$PWD/$build/tools/k7q2-screengrab
out=$(realpath -m "${1:-docs/screenshots/installed-window.png}")

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

prefix=${K7_PREFIX:-}
if [ -z "$prefix" ]; then
    cmake --build "$build" -j"$(nproc)" --target K7Q2_upgrader k7q2-boxsim sample_images
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
fi

# The screen is the window's size, so the picture is the window.
Xvfb -displayfd 3 -screen 0 1200x805x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for "the virtual X server" 10 test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
xcompmgr 2>/dev/null &
pids+=($!)

mkdir -p "$work/elsewhere"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
cd "$work/elsewhere"
"$prefix/bin/k7q2-boxsim" --link "$work/box" >"$work/box.log" 2>&1 &
pids+=($!)
wait_for "The simulated box" 10 test -e "$work/box"
QT_QPA_PLATFORM=xcb "$prefix/bin/k7q2-upgrader" --port "$work/box" >"$work/window.log" 2>&1 &
pids+=($!)
"$grab" "$out" 4000
echo "picture of the installed window: $out"
