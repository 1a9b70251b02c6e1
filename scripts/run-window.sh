#!/usr/bin/env bash
# Opens the window from an installation folder, with a simulated box attached
# (its link in a temporary folder, passed on with --port), or with
# --hardware on the real serial ports only.
#   scripts/run-window.sh INSTALLATION_FOLDER [--hardware] [TOOL ARGUMENTS...]
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/wait-for.sh"
cd "$1"
shift

hardware=0
arguments=()
for argument in "$@"; do
    if [ "$argument" = --hardware ]; then hardware=1; else arguments+=("$argument"); fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the upgrade tool's window needs a desktop session (DISPLAY is not set)." >&2
    echo "scripts/run-headless.sh runs the upgrade without a window." >&2
    exit 2
fi

if [ "$hardware" = 1 ]; then
    exec ./K7Q2_upgrader "${arguments[@]}"
fi

work=$(mktemp -d)
link="$work/k7q2-box"
./k7q2-boxsim --link "$link" &
box=$!
trap 'kill "$box" 2>/dev/null; wait "$box" 2>/dev/null; rm -rf "$work"' EXIT
wait_for "The simulated box" 10 test -e "$link"
echo "Simulated box attached at $link"
./K7Q2_upgrader --port "$link" "${arguments[@]}"
