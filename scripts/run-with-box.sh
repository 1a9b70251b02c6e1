#!/usr/bin/env bash
# Runs a program of an installation folder against a simulated box (its link in
# a temporary folder, passed on with --port), or with --hardware on the real
# serial ports only. Exits with the program's status.
#   scripts/run-with-box.sh INSTALLATION_FOLDER PROGRAM [ARGUMENTS...] [--hardware]
#   scripts/run-with-box.sh INSTALLATION_FOLDER PROGRAM [ARGUMENTS...] --boxes N
# PROGRAM is the window (./K7Q2_upgrader) or a k7q2tool command line
# (./k7q2tool upgrade); for the latter the simulator's own output would mix
# with the progress, so it is shown only when the box does not come up.
# With --boxes N one simulator serves N boxes, plugged in one after another a
# few seconds apart, each passed on with --port. A station (upgrade --watch)
# is then ended with Ctrl-C once every box has its record, and the records it
# wrote are shown.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/wait-for.sh"
cd "$1"
shift

hardware=0
boxes=0
command=()
while [ "$#" -gt 0 ]; do
    case "$1" in
        --hardware) hardware=1 ;;
        --boxes)
            boxes=${2:-}
            [[ "$boxes" =~ ^[1-9][0-9]*$ ]] || { echo "--boxes wants a number of boxes" >&2; exit 2; }
            shift ;;
        *) command+=("$1") ;;
    esac
    shift
done

if [ "$hardware" = 1 ]; then
    exec "${command[@]}"
fi

work=$(mktemp -d)
link="$work/k7q2-box"
box_options=(--link "$link")
links=("$link")
if [ "$boxes" -gt 0 ]; then
    box_options+=(--boxes "$boxes" --plug-in-gap-ms 3000)
    links=()
    for i in $(seq 1 "$boxes"); do links+=("$link.$i"); done
fi
./k7q2-boxsim "${box_options[@]}" >"$work/box.log" 2>&1 &
box=$!
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    kill "$box" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
wait_for "The simulated box" 10 test -e "${links[0]}" || { cat "$work/box.log" >&2; exit 1; }
ports=()
for path in "${links[@]}"; do ports+=(--port "$path"); done
echo "Simulated box(es) attached at ${links[*]}" >&2

is_station=0
for argument in "${command[@]}"; do
    [ "$argument" = --watch ] && is_station=1
done
status=0
if [ "$is_station" = 0 ]; then
    "${command[@]}" "${ports[@]}" || status=$?
    exit "$status"
fi

records="$work/records.jsonl"
"${command[@]}" "${ports[@]}" --record "$records" &
program=$!
every_box_recorded() {
    ! kill -0 "$program" 2>/dev/null || { [ -f "$records" ] && [ "$(wc -l <"$records")" -ge "${#links[@]}" ]; }
}
wait_for "A record for every box" $((60 + 20 * ${#links[@]})) every_box_recorded || true
echo "Every box has its record: Ctrl-C to the station." >&2
kill -INT "$program" 2>/dev/null || true
wait "$program" || status=$?
program=""
echo "Records written (one JSON line per box):" >&2
cat "$records" >&2 2>/dev/null || true
exit "$status"
