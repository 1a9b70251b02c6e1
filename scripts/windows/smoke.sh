#!/usr/bin/env bash
# Tries the Windows build under Wine, against the Linux simulator:
#   1. k7q2tool.exe --version
#   2. k7q2tool.exe ports, with the simulated box's pseudo-terminal mapped to COM5
#   3. k7q2tool.exe scan and upgrade on COM5, the upgrade ending verified, and
#      a second scan during the upgrade told that the port is held
#   4. the window on a virtual X server, its picture taken
#   5. the installer run silently, then the installed k7q2tool.exe --version
# Every step says what it checked; the first failure ends the run.
#   scripts/windows/smoke.sh
# It uses what scripts/windows/build.sh made (K7_WINDOWS_BUILD_DIR, default
# build-windows) and a Wine prefix of its own there; the simulator comes from
# a Linux build (K7_LINUX_BUILD_DIR, default build-windows/linux, built when
# needed). The picture is written to build-windows/smoke/window.png.
#
# Wine's serial ports never tell a program that bytes arrived (a Wine fault,
# not a Windows one), so the programs are run with K7Q2_READ_PORT_EVERY_MSEC,
# which has the port read on a short timer as well. Nothing else differs from
# a run on Windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/windows/common.sh
source scripts/wait-for.sh
scripts/install-deps.sh "${K7_WINDOWS_PACKAGES[@]}" "${K7_BUILD_PACKAGES[@]}"

build=$(cd "${K7_WINDOWS_BUILD_DIR:-build-windows}" && pwd)
folder=$build/k7q2-upgrader
version=$(sed -n 's/^project(K7Q2_upgrader VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$build/k7q2-upgrader-$version-win64.exe
linux_build=${K7_LINUX_BUILD_DIR:-$build/linux}
smoke=$build/smoke
[ -f "$folder/k7q2tool.exe" ] && [ -f "$installer" ] || {
    echo "No Windows build in $build: run scripts/windows/build.sh first" >&2
    exit 1
}

export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No downloads of Wine's .NET and browser engines: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export K7Q2_READ_PORT_EVERY_MSEC=5
com_port=COM5

rm -rf "$smoke"
mkdir -p "$smoke"
box_pid=""
xvfb_pid=""
window_pid=""
cleanup() {
    for pid in "$window_pid" "$box_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

step() { echo "== $*" >&2; }
fail() { echo "FAILED: $*" >&2; exit 1; }

start_wine() {
    step "Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
}

check_version() {
    step "k7q2tool.exe --version"
    local line
    line=$(cd "$folder" && wine ./k7q2tool.exe --version 2>"$smoke/version.err" | tr -d '\r')
    echo "$line"
    [[ "$line" == *"$version"* ]] || fail "--version printed \"$line\", not version $version"
}

start_box() {
    if [ ! -x "$linux_build/dist/k7q2-boxsim" ]; then
        step "Building the Linux simulator in $linux_build"
        cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DK7_BUILD_TESTS=OFF -DK7_BUILD_BENCHMARKS=OFF >/dev/null
        cmake --build "$linux_build" -j"${K7_JOBS:-2}" --target k7q2-boxsim >/dev/null
    fi
    step "Simulated box behind $com_port"
    "$linux_build/dist/k7q2-boxsim" --link "$smoke/box" >"$smoke/box.log" 2>&1 &
    box_pid=$!
    wait_for "The simulated box" 10 test -e "$smoke/box" || { cat "$smoke/box.log" >&2; exit 1; }
    # Wine opens the link itself, so the port follows the box to the fresh
    # pseudo-terminal it gets after each reboot.
    ln -sfn "$smoke/box" "$WINEPREFIX/dosdevices/${com_port,,}"
    wine reg add 'HKLM\Software\Wine\Ports' /v "$com_port" /d "$smoke/box" /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

check_ports() {
    step "k7q2tool.exe ports"
    (cd "$smoke" && wine "$folder/k7q2tool.exe" ports) | tr -d '\r' | tee "$smoke/ports.txt"
    grep -qw "$com_port" "$smoke/ports.txt" || fail "ports does not list $com_port"
}

check_scan_and_upgrade() {
    local status=0
    step "k7q2tool.exe scan --port $com_port"
    (cd "$smoke" && wine "$folder/k7q2tool.exe" scan --port "$com_port") >"$smoke/scan.txt" 2>&1 || status=$?
    tr -d '\r' <"$smoke/scan.txt"
    [ "$status" = 0 ] || fail "scan ended with exit status $status"

    step "k7q2tool.exe upgrade --port $com_port, and a scan while it holds the port"
    (cd "$smoke" && wine "$folder/k7q2tool.exe" upgrade --port "$com_port") >"$smoke/upgrade.txt" 2>&1 &
    local upgrade=$!
    wait_for "The upgrade" 60 grep -q "upgrading" "$smoke/upgrade.txt" || true
    sleep 1
    local held=0
    (cd "$smoke" && wine "$folder/k7q2tool.exe" scan --port "$com_port") >"$smoke/scan-held.txt" 2>&1 || held=$?
    tr -d '\r' <"$smoke/scan-held.txt"
    wait "$upgrade" || status=$?
    tr -d '\r' <"$smoke/upgrade.txt" | tail -n 5
    [ "$status" = 0 ] || fail "upgrade ended with exit status $status"
    grep -qi verified "$smoke/upgrade.txt" || fail "upgrade did not end verified"
    [ "$held" = 5 ] || fail "a scan of the port the upgrade held ended with exit status $held, not 5 (held)"
}

take_window_picture() {
    step "K7Q2_upgrader.exe on a virtual X server"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$smoke/display" 2>/dev/null &
    xvfb_pid=$!
    wait_for "The virtual X server" 10 test -s "$smoke/display"
    export DISPLAY=":$(cat "$smoke/display")"
    (cd "$smoke" && wine "$folder/K7Q2_upgrader.exe" >"$smoke/window.log" 2>&1) &
    window_pid=$!
    sleep "${K7_WINDOW_SETTLE_SEC:-15}"
    kill -0 "$window_pid" 2>/dev/null || fail "the window program ended at once (see $smoke/window.log)"
    import -window root "$smoke/window.png"
    echo "$smoke/window.png"
    kill "$window_pid" 2>/dev/null || true
    window_pid=""
}

check_installer() {
    step "$(basename "$installer") /S"
    wine "$installer" /S
    wineserver --wait
    local installed
    installed="$(winepath -u 'C:\Program Files')/k7q2-upgrader"
    [ -f "$installed/k7q2tool.exe" ] || fail "the installer put no k7q2tool.exe into $installed"
    step "installed k7q2tool.exe --version"
    local line
    line=$(cd / && wine "$installed/k7q2tool.exe" --version | tr -d '\r')
    echo "$line"
    [[ "$line" == *"$version"* ]] || fail "the installed --version printed \"$line\""
}

start_wine
check_version
start_box
check_ports
check_scan_and_upgrade
take_window_picture
check_installer
step "Windows smoke test passed"
