#!/usr/bin/env bash
# Runs a program of an installation folder against a simulated box (its link in
# a temporary folder, passed on with --port), or with --hardware on the real
# serial ports only. Exits with the program's status.
#   scripts/run-with-box.sh INSTALLATION_FOLDER PROGRAM [ARGUMENTS...] [--hardware]
# PROGRAM is the window (./K7Q2_upgrader) or a k7q2tool command line
# (./k7q2tool upgrade); for the latter the simulator's own output would mix
# with the progress, so it is shown only when the box does not come up.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/wait-for.sh"
cd "$1"
shift

hardware=0
command=()
for argument in "$@"; do
    if [ "$argument" = --hardware ]; then hardware=1; else command+=("$argument"); fi
done

if [ "$hardware" = 1 ]; then
    exec "${command[@]}"
fi

work=$(mktemp -d)
link="$work/k7q2-box"
./k7q2-boxsim --link "$link" >"$work/box.log" 2>&1 &
box=$!
trap 'kill "$box" 2>/dev/null; wait "$box" 2>/dev/null; rm -rf "$work"' EXIT
wait_for "The simulated box" 10 test -e "$link" || { cat "$work/box.log" >&2; exit 1; }
echo "Simulated box attached at $link" >&2
status=0
"${command[@]}" --port "$link" || status=$?
exit "$status"
