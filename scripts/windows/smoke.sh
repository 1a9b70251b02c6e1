#!/usr/bin/env bash
# Tries the Windows build under Wine, against the Linux simulator:
#   1. k7q2tool.exe --version
#   2. k7q2tool.exe ports, with the simulated box's pseudo-terminal mapped to COM5
#   3. k7q2tool.exe scan and upgrade on COM5, the upgrade ending verified, and
#      a second scan during the upgrade told that the port is held
#   4. the window on a virtual X server, its picture taken once it is drawn
#   5. the installer run silently into a folder of the Wine prefix, the
#      installed k7q2tool.exe --version, then the uninstaller run silently; the
#      prefix listed before and after, so that nothing is written outside the
#      installation folder, the start menu and the per-user place, and nothing
#      is left but the per-user place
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

use_wine_prefix "$build"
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
    # Wine's server starts with this run and writes its own messages to the
    # run's standard error.
    (cd "$smoke" && wine "$folder/k7q2tool.exe" ports 2>"$smoke/ports.err") | tr -d '\r' | tee "$smoke/ports.txt"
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
    # Wine's desktop process keeps the display its session started with, and
    # the command-line runs started one without any: a new session draws on
    # this display.
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    # The forms name Microsoft YaHei, which Windows has and Wine lacks; Wine
    # draws it with the font that stands in for it on Linux.
    LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '微软雅黑' /d 'WenQuanYi Micro Hei' /f \
        >/dev/null 2>&1
    (cd "$smoke" && exec wine "$folder/K7Q2_upgrader.exe" >"$smoke/window.log" 2>&1) &
    window_pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^K7Q2 Upgrader' | head -n 1) ||
        fail "the window did not appear within 120 s (see $smoke/window.log)"
    # Mapped is not yet drawn: the first paint follows the mapping.
    sleep "${K7_WINDOW_SETTLE_SEC:-3}"
    import -window "$window" "$smoke/window.png"
    local spread
    spread=$(convert "$smoke/window.png" -format '%[fx:standard_deviation]' info:)
    awk -v spread="$spread" 'BEGIN { exit !(spread > 0.02) }' ||
        fail "the window's picture is one colour (spread $spread): $smoke/window.png"
    echo "$smoke/window.png ($(identify -format '%wx%h' "$smoke/window.png"))"
    kill "$window_pid" 2>/dev/null || true
    window_pid=""
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# What lies in the Wine prefix's drive and registry, but for the places every
# Windows program writes to (temporary files, Wine's own caches).
list_prefix() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
    wineserver --wait 2>/dev/null || true
    { grep -ih 'k7q2' "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg || true; } | sed 's/^/registry: /' | sort
}

# Wine quotes an argument with a space, and NSIS takes /D= only unquoted. A
# folder straight under the drive: the uninstaller removes the installation
# folder, not the folders the installer made above it.
install_target='C:\k7q2-upgrader-smoke'
installed=""
personal="users/$(id -un)/AppData/Local/k7q2-upgrader"

check_installer() {
    installed=$(winepath -u 'C:\')
    installed=${installed%/}/k7q2-upgrader-smoke
    wineserver -k 2>/dev/null || true
    list_prefix >"$smoke/prefix-before.txt"

    step "$(basename "$installer") /S /D=$install_target"
    wine "$installer" /S "/D=$install_target" 2>"$smoke/installer.err"
    wineserver --wait
    [ -f "$installed/k7q2tool.exe" ] || fail "the installer put no k7q2tool.exe into $installed"
    step "installed k7q2tool.exe --version"
    local line
    line=$(cd / && wine "$installed/k7q2tool.exe" --version 2>"$smoke/installed-version.err" | tr -d '\r')
    echo "$line"
    [[ "$line" == *"$version"* ]] || fail "the installed --version printed \"$line\""
    wineserver -k 2>/dev/null || true
    list_prefix >"$smoke/prefix-installed.txt"
    local outside
    outside=$(comm -13 "$smoke/prefix-before.txt" "$smoke/prefix-installed.txt" |
        grep -v -e '^\./k7q2-upgrader-smoke' -e "^\./$personal" -e '/Start Menu/Programs/K7Q2 upgrader' -e '^registry: ' || true)
    [ -z "$outside" ] || fail "the installation wrote outside its folder and the per-user place: $outside"
    echo "installed: $(grep -c '^\./k7q2-upgrader-smoke/' "$smoke/prefix-installed.txt") entries in $install_target," \
        "$(grep -c 'Start Menu/Programs/K7Q2 upgrader' "$smoke/prefix-installed.txt") in the start menu"
}

check_uninstaller() {
    step "Uninstall.exe /S"
    wine "$installed/Uninstall.exe" /S 2>"$smoke/uninstaller.err"
    # The uninstaller runs from a copy of itself: waits for every Wine process.
    wineserver --wait
    wineserver -k 2>/dev/null || true
    list_prefix >"$smoke/prefix-after.txt"
    if [ -e "$installed" ]; then
        fail "the uninstaller left $installed: $(cd "$installed" && find . -type f | tr '\n' ' ')"
    fi
    local left
    left=$(comm -13 "$smoke/prefix-before.txt" "$smoke/prefix-after.txt" | grep -v -e "^\./$personal" || true)
    [ -z "$left" ] || fail "the uninstaller left behind: $left"
    echo "uninstalled: $install_target gone, nothing left outside the per-user place"
}

start_wine
check_version
start_box
check_ports
check_scan_and_upgrade
take_window_picture
check_installer
check_uninstaller
step "Windows smoke test passed"
