#!/usr/bin/env bash
# Runs the upgrade without a window, from an installation folder: against a
# simulated box (its link in a temporary folder, passed on with --port), or
# with --hardware against the first box on the real serial ports. Prints the
# progress and the verified result, and exits with k7q2tool's status.
#   scripts/run-headless.sh INSTALLATION_FOLDER [--hardware] [UPGRADE ARGUMENTS...]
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

if [ "$hardware" = 1 ]; then
    exec ./k7q2tool upgrade "${arguments[@]}"
fi

work=$(mktemp -d)
link="$work/k7q2-box"
# The simulator's own log would mix with the progress; it is shown only when
# the box does not come up.
./k7q2-boxsim --link "$link" >"$work/box.log" 2>&1 &
box=$!
trap 'kill "$box" 2>/dev/null; wait "$box" 2>/dev/null; rm -rf "$work"' EXIT
wait_for "The simulated box" 10 test -e "$link" || { cat "$work/box.log" >&2; exit 1; }
echo "No display: upgrading the simulated box at $link with k7q2tool" >&2
status=0
./k7q2tool upgrade --port "$link" "${arguments[@]}" || status=$?
exit "$status"
