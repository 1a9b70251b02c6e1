#!/usr/bin/env bash
# Takes the pictures of the window shown in the README: the window runs under
# Xvfb with a compositing manager, from a copy of the installation folder,
# with a simulated box attached, once per language given (default: all five).
#   scripts/screenshots.sh [OUTPUT_FOLDER [LANGUAGE_INDEX...]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_SCREENSHOT_PACKAGES[@]}"

build=${K7_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target k7q2-screenshots sample_images

out=${1:-docs/screenshots}
shift || true
languages=("$@")
[ ${#languages[@]} -eq 0 ] && languages=(0 1 2 3 4)
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
xvfb_pid=""
compositor_pid=""
cleanup() {
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
source scripts/wait-for.sh
wait_for "the virtual X server" 10 test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
xcompmgr 2>/dev/null &
compositor_pid=$!

for language in "${languages[@]}"; do
    rm -rf "$work/install"
    mkdir "$work/install"
    cp -r "$build/dist/ini" "$build/dist/internal_upg" "$build/dist/internal_special_upg" "$work/install/"
    if ! (cd "$work/install" && QT_QPA_PLATFORM=xcb "$root/$build/tools/k7q2-screenshots" "$out" "$language" \
              >"$work/log" 2>&1); then
        cat "$work/log" >&2
        echo "pictures of language $language failed" >&2
        exit 1
    fi
    echo "language $language: pictures in $out"
done
