#!/usr/bin/env bash
# Tries the Windows build under Wine, against the Linux simulator:
#   0. build.sh again with a throwaway code-signing certificate, and every
#      signature of the folder and the installer checked
#   1. k7q2tool.exe --version
#   2. k7q2tool.exe ports, with the simulated box's pseudo-terminal mapped to COM5
#   3. k7q2tool.exe scan and upgrade on COM5, the upgrade ending verified, and
#      a second scan during the upgrade told that the port is held; the same
#      box as COM12 upgraded; redirected output in UTF-8; COM1 (the machine's
#      /dev/ttyS0, whose open may never return) scanned within its deadline,
#      and not probed at all once the settings ban it
#   4. the window on a virtual X server, its picture taken once it is drawn
#   4a. a station of two more simulated boxes on COM7 and COM8: k7q2tool.exe
#      upgrade --all ends with both verified; a watching station (--watch),
#      killed while its workers upgrade, takes its workers with it; the
#      window's station on Xvfb records both verified (its picture in
#      build-windows/smoke/station-window.png); the shipped key trusted, and
#      refused in a copy whose keys folder every user may write
#   5. the installer run silently into a folder of the Wine prefix, the
#      installed k7q2tool.exe --version and an upgrade with it (which writes
#      its log and package in the folder), then the uninstaller run silently; the
#      prefix listed before and after, so that nothing is written outside the
#      installation folder, the start menu, its registry keys and the per-user
#      place, and nothing is left, on the drive or in the registry, but the
#      per-user place
# It prints how long each step took, and the sizes of the installer and of
# the installed folder.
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
# Windows names ports past COM9 only as \\.\COM10 and up.
high_port=COM12

rm -rf "$smoke"
mkdir -p "$smoke"
box_pid=""
xvfb_pid=""
window_pid=""
station_box_pids=()
cleanup() {
    for pid in "$window_pid" "$box_pid" "${station_box_pids[@]}" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

step_name=""
step_started=$(date +%s)
smoke_started=$step_started
timings=()
# Each step's heading; the one before it is timed when the next begins.
step() {
    end_step
    step_name=$*
    step_started=$(date +%s)
    echo "== $*" >&2
}
end_step() {
    [ -n "$step_name" ] && timings+=("$(printf '%4d s  %s' $(($(date +%s) - step_started)) "$step_name")")
    step_name=""
}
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
    step "Simulated box behind $com_port and $high_port"
    "$linux_build/dist/k7q2-boxsim" --link "$smoke/box" >"$smoke/box.log" 2>&1 &
    box_pid=$!
    wait_for "The simulated box" 10 test -e "$smoke/box" || { cat "$smoke/box.log" >&2; exit 1; }
    # Wine opens the link itself, so the port follows the box to the fresh
    # pseudo-terminal it gets after each reboot.
    local port
    for port in "$com_port" "$high_port"; do
        ln -sfn "$smoke/box" "$WINEPREFIX/dosdevices/${port,,}"
        wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$smoke/box" /f >/dev/null 2>&1
    done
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

sign_and_check() {
    step "build.sh with a throwaway code-signing certificate"
    local keys=$smoke/signing
    mkdir -p "$keys"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=K7Q2 smoke test signer" \
        -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
    K7_WINDOWS_SIGN_CERT=$keys/cert.pem K7_WINDOWS_SIGN_KEY=$keys/key.pem K7_WINDOWS_BUILD_DIR=$build \
        scripts/windows/build.sh >"$smoke/build.log" 2>&1 || {
        tail -n 20 "$smoke/build.log" >&2
        fail "build.sh did not build and sign"
    }
    rm -f "$keys/key.pem"
    local signed=0 file
    while IFS= read -r -d '' file; do
        osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >"$smoke/signature.txt" 2>&1 ||
            fail "$file has no good signature: $(tail -n 3 "$smoke/signature.txt")"
        signed=$((signed + 1))
    done < <(find "$folder" "$installer" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
    echo "signed and verified: $signed files (the programs, every DLL and the installer)"
}

check_high_port() {
    step "k7q2tool.exe upgrade --port $high_port"
    local status=0
    (cd "$smoke" && wine "$folder/k7q2tool.exe" upgrade --port "$high_port") >"$smoke/upgrade-high.txt" 2>&1 || status=$?
    tr -d '\r' <"$smoke/upgrade-high.txt" | grep -e '^message:' -e '^result:' -e '^port:' || true
    [ "$status" = 0 ] || fail "the upgrade on $high_port ended with exit status $status"
    grep -q "^result: *verified" <(tr -d '\r' <"$smoke/upgrade-high.txt") || fail "the upgrade on $high_port did not end verified"
}

# A folder name in Chinese, printed to a file: UTF-8 whatever Wine's code page.
check_redirected_text() {
    step "redirected output is UTF-8"
    local name='固件 样本' copy
    copy="$smoke/$name"
    cp -r "$folder/internal_upg/K7Q2A" "$copy"
    (cd "$smoke" && LC_ALL=C.UTF-8 wine "$folder/k7q2tool.exe" verify "$name") >"$smoke/verify-text.txt" 2>&1 || true
    tr -d '\r' <"$smoke/verify-text.txt" | grep '^folder:' || true
    grep -q "$name" "$smoke/verify-text.txt" || fail "the folder's name is not in the output as UTF-8: $smoke/verify-text.txt"
    iconv -f UTF-8 -t UTF-8 "$smoke/verify-text.txt" >/dev/null || fail "the output is not UTF-8"
    rm -rf "$copy"
}

# COM1 is Wine's name for the machine's /dev/ttyS0, whose open may never
# return: the scan still ends within the port's deadline and says which
# ports did not open; banned in the settings, the port is never opened.
check_bounded_open() {
    step "k7q2tool.exe scan --port COM1, and scan with COM1 banned"
    local status=0 began
    began=$(date +%s)
    (cd "$smoke" && timeout 60 wine "$folder/k7q2tool.exe" scan --port COM1 --port "$com_port") \
        >"$smoke/scan-com1.txt" 2>&1 || status=$?
    tr -d '\r' <"$smoke/scan-com1.txt" | grep -e 'COM1' -e '^entry' || true
    echo "the scan with COM1 ended in $(($(date +%s) - began)) s with exit status $status"
    [ "$status" = 0 ] || fail "a scan of COM1 and $com_port ended with exit status $status"
    grep -q "$com_port" "$smoke/scan-com1.txt" || fail "a scan of COM1 and $com_port did not find the box"
    local settings=$folder/ini/K7Q2A_upgrader.ini saved=$smoke/settings.ini
    cp "$settings" "$saved"
    sed -i "s/^ban_ports=.*/ban_ports=COM1%$com_port/" "$settings"
    status=0
    (cd "$smoke" && timeout 60 wine "$folder/k7q2tool.exe" scan --port "$com_port") >"$smoke/scan-banned.txt" 2>&1 ||
        status=$?
    cp "$saved" "$settings"
    tr -d '\r' <"$smoke/scan-banned.txt" | grep 'code banned' || true
    [ "$status" = 5 ] && grep -q "code banned" "$smoke/scan-banned.txt" ||
        fail "a scan of a banned port ended with exit status $status: $smoke/scan-banned.txt"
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

# A trusted key is refused only when every user may change it or its folder,
# which Windows tells by the access list's entry for Everyone (Wine makes it
# from the file's mode): the shipped folder's key is trusted, the same key
# in a folder every user may write is not.
check_key_rights() {
    step "k7q2tool.exe verify, with the key's folder writable by every user and not"
    local copy=$smoke/rights status=0
    rm -rf "$copy"
    cp -r "$folder" "$copy"
    (cd "$smoke" && wine "$copy/k7q2tool.exe" verify "$copy/internal_upg/K7Q2A") >"$smoke/rights.txt" 2>&1 || status=$?
    [ "$status" = 0 ] && grep -q "^result: *signed" <(tr -d '\r' <"$smoke/rights.txt") ||
        fail "the shipped key did not verify the sample set (exit status $status): $smoke/rights.txt"
    chmod o+w "$copy/keys"
    status=0
    (cd "$smoke" && wine "$copy/k7q2tool.exe" verify "$copy/internal_upg/K7Q2A") >"$smoke/rights-open.txt" 2>&1 || status=$?
    grep -q "may be written by every user" "$smoke/rights-open.txt" && [ "$status" = 6 ] ||
        fail "a key in a folder every user may write was trusted (exit status $status): $smoke/rights-open.txt"
    echo "the shipped key trusted; in a folder every user may write, refused"
    rm -rf "$copy"
}

# A station of two boxes, each a simulator of its own behind a COM port.
# Wine sends no device notifications for ports it maps to pseudo-terminals:
# the station learns of them by its backstop look, never by a notification.
station_ports=(COM7 COM8)
start_station_boxes() {
    step "Two more simulated boxes behind ${station_ports[*]}"
    local port link
    for port in "${station_ports[@]}"; do
        link=$smoke/station-$port
        "$linux_build/dist/k7q2-boxsim" --link "$link" --serial "K7Q2A000000${port#COM}" >"$smoke/station-$port.log" 2>&1 &
        station_box_pids+=($!)
        wait_for "The simulated box behind $port" 10 test -e "$link" || { cat "$smoke/station-$port.log" >&2; exit 1; }
        ln -sfn "$link" "$WINEPREFIX/dosdevices/${port,,}"
        wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$link" /f >/dev/null 2>&1
    done
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# The Linux processes of this run's workers (Wine shows a process's Windows
# command line); none are left once their station has gone.
station_worker_pattern='k7q2tool\.exe.* --worker .*COM[78]'
station_workers() { pgrep -f -- "$station_worker_pattern" || true; }
no_station_workers() { ! pgrep -f -- "$station_worker_pattern" >/dev/null; }
both_boxes_taken() { [ "$(tr -d '\r' <"$smoke/station-killed.err" | grep -c ': found, upgrading')" -ge 2 ]; }

check_station() {
    start_station_boxes
    step "k7q2tool.exe upgrade --all on ${station_ports[*]}"
    local status=0 port_options=() port
    for port in "${station_ports[@]}"; do port_options+=(--port "$port"); done
    (cd "$smoke" && timeout 300 wine "$folder/k7q2tool.exe" upgrade --all "${port_options[@]}") \
        >"$smoke/station.txt" 2>"$smoke/station.err" || status=$?
    tr -d '\r' <"$smoke/station.txt"
    [ "$status" = 0 ] || fail "the station ended with exit status $status: $smoke/station.txt, $smoke/station.err"
    grep -q "2 box(es): 2 verified, 0 failed" <(tr -d '\r' <"$smoke/station.txt") ||
        fail "the station did not end with both boxes verified: $smoke/station.txt"

    step "k7q2tool.exe upgrade --watch on ${station_ports[*]}, killed while its workers upgrade"
    local log=$folder/debuglog.log logged=0
    [ -f "$log" ] && logged=$(wc -l <"$log")
    (cd "$smoke" && exec wine "$folder/k7q2tool.exe" upgrade --watch "${port_options[@]}") \
        >"$smoke/station-killed.txt" 2>"$smoke/station-killed.err" &
    local station=$!
    wait_for "Both boxes taken by the watching station" 120 both_boxes_taken ||
        fail "the station's workers did not start: $smoke/station-killed.err"
    local workers
    workers=$(station_workers | wc -l)
    echo "the station's workers running: $workers"
    [ "$workers" -ge 2 ] || fail "$workers workers found running, not 2"
    kill -KILL "$station"
    wait "$station" 2>/dev/null || true
    wait_for "The workers ending with their station" 30 no_station_workers ||
        fail "workers outlived their station: $(station_workers | tr '\n' ' ')"
    echo "the station killed: its workers ended with it"
    if tail -n +"$((logged + 1))" "$log" 2>/dev/null | grep -aq "ports looked at every"; then
        echo "the station looked at its ports every half second: no device notifications could be registered"
    else
        echo "device notifications registered; Wine sends none for its ports, which the 5 s look finds"
    fi
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# The window's station on the same two boxes, which upgrades each box it
# finds (start_on_button=0) and records it in the per-user place. It does
# not end by itself: once both records say verified its picture is taken and
# it is killed, and no worker may outlive it.
station_records=""
station_records_before=0
verified_station_records() {
    cat "$station_records"/*.jsonl 2>/dev/null | grep '"result":"verified"' |
        grep -c -e '"port":"COM7"' -e '"port":"COM8"' || true
}
both_station_records() { [ "$(verified_station_records)" -ge $((station_records_before + 2)) ]; }

check_station_window() {
    step "K7Q2_upgrader.exe --station on ${station_ports[*]} on the virtual X server"
    station_records="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/k7q2-upgrader/records"
    station_records_before=$(verified_station_records)
    local port_options=() port
    for port in "${station_ports[@]}"; do port_options+=(--port "$port"); done
    (cd "$smoke" && exec wine "$folder/K7Q2_upgrader.exe" --station "${port_options[@]}" >"$smoke/station-window.log" 2>&1) &
    window_pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^K7Q2' | head -n 1) ||
        fail "the station window did not appear within 120 s (see $smoke/station-window.log)"
    wait_for "Both boxes verified in the station's records" 180 both_station_records ||
        fail "the station window did not record both boxes verified in $station_records"
    sleep "${K7_WINDOW_SETTLE_SEC:-3}"
    import -window "$window" "$smoke/station-window.png"
    echo "both boxes verified in $station_records; $smoke/station-window.png" \
        "($(identify -format '%wx%h' "$smoke/station-window.png"))"
    kill -KILL "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=""
    wait_for "The workers ending with their station" 30 no_station_workers ||
        fail "workers outlived the station window: $(station_workers | tr '\n' ' ')"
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
    echo "installer: $(du -k "$installer" | cut -f1) KiB; installed folder: $(du -sk "$installed" | cut -f1) KiB"
    echo "registry: $(grep -c '^registry: ' "$smoke/prefix-installed.txt") k7q2 entries after installing," \
        "$(grep -c '^registry: ' "$smoke/prefix-before.txt") before"
    step "installed k7q2tool.exe upgrade --port $com_port"
    local status=0
    (cd / && wine "$installed/k7q2tool.exe" upgrade --port "$com_port") >"$smoke/installed-upgrade.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "the installed upgrade ended with exit status $status: $smoke/installed-upgrade.txt"
    wineserver -k 2>/dev/null || true
    list_prefix >"$smoke/prefix-upgraded.txt"
    echo "written by the programs in the folder:" \
        $(comm -13 "$smoke/prefix-installed.txt" "$smoke/prefix-upgraded.txt" | grep '^\./k7q2-upgrader-smoke/' |
            sed 's|^\./k7q2-upgrader-smoke/||')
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
    echo "uninstalled: $install_target gone, nothing left outside the per-user place," \
        "$(grep -c '^registry: ' "$smoke/prefix-after.txt") k7q2 registry entries left"
}

sign_and_check
start_wine
check_version
start_box
check_ports
check_scan_and_upgrade
check_high_port
check_redirected_text
check_bounded_open
take_window_picture
check_key_rights
check_station
check_station_window
check_installer
check_uninstaller
end_step
echo "== how long each step took" >&2
printf '%s\n' "${timings[@]}" >&2
echo "$(printf '%4d s' $(($(date +%s) - smoke_started)))  in all" >&2
echo "== Windows smoke test passed" >&2
