#!/usr/bin/env bash
# Takes pictures of the window: it runs under Xvfb from a copy of the
# installation folder, with a simulated box attached, once per screen and per
# language given (default: every screen, all five languages).
#   scripts/screenshots.sh [OUTPUT_FOLDER [LANGUAGE_INDEX...]]
# K7_SCREENS chooses the screens (default: "design 1024x768 1366x768 1920x1080-scale1.5"):
#   design               1280 x 900, pictures of the window alone at its design size
#   1024x768, 1366x768   the whole screen; 1024x768 without a compositing manager
#   1920x1080-scale1.5   the whole screen, with the window scaled 1.5 by Qt
# On the 1024x768 and 1920x1080-scale1.5 screens the station window is taken
# too, with eight simulated boxes in mixed states (lang<N>-11-station.png).
# The README shows a selection, kept in docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_SCREENSHOT_PACKAGES[@]}"

build=${K7_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target k7q2-screenshots k7q2tool k7q2-boxsim sample_images sample_sets_signed

out=${1:-$build/screenshots}
shift || true
languages=("$@")
[ ${#languages[@]} -eq 0 ] && languages=(0 1 2 3 4)
read -r -a screens <<<"${K7_SCREENS:-design 1024x768 1366x768 1920x1080-scale1.5}"
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
xvfb_pid=""
compositor_pid=""
stop_display() {
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    compositor_pid=""
    xvfb_pid=""
}
cleanup() {
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
source scripts/wait-for.sh

# start_display SIZE COMPOSITE: a virtual X server of that size, with or
# without a compositing manager.
start_display() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    wait_for "the virtual X server" 10 test -s "$work/display"
    export DISPLAY=":$(cat "$work/display")"
    if [ "$2" = yes ]; then
        xcompmgr 2>/dev/null &
        compositor_pid=$!
    fi
}

for screen in "${screens[@]}"; do
    scale=1
    whole=(--whole-screen)
    prefix="$screen-"
    case $screen in
        design) size=1280x900 composite=yes whole=() prefix="" ;;
        1024x768) size=1024x768 composite=no ;;
        1366x768) size=1366x768 composite=yes ;;
        1920x1080-scale1.5) size=1920x1080 composite=yes scale=1.5 ;;
        *) echo "unknown screen $screen" >&2; exit 2 ;;
    esac
    start_display "$size" "$composite"
    for language in "${languages[@]}"; do
        rm -rf "$work/install"
        mkdir "$work/install"
        cp -r "$build/dist/ini" "$build/dist/internal_upg" "$build/dist/internal_special_upg" "$build/dist/keys" \
            "$work/install/"
        if ! (cd "$work/install" && K7Q2_INSTALLATION="$work/install" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
                  "$root/$build/tools/k7q2-screenshots" "$out" "$language" "$prefix" "${whole[@]}" \
                  >"$work/log" 2>&1); then
            cat "$work/log" >&2
            echo "pictures of language $language on screen $screen failed" >&2
            exit 1
        fi
        if [ "$screen" = 1024x768 ] || [ "$screen" = 1920x1080-scale1.5 ]; then
            if ! (cd "$work/install" && K7Q2_INSTALLATION="$work/install" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
                      "$root/$build/tools/k7q2-screenshots" "$out" "$language" "$prefix" \
                      --station "$root/$build/dist/k7q2tool" >"$work/log" 2>&1); then
                cat "$work/log" >&2
                echo "the station's picture in language $language on screen $screen failed" >&2
                exit 1
            fi
        fi
        echo "screen $screen, language $language: pictures in $out"
    done
    stop_display
done
