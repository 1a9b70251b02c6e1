#!/usr/bin/env bash
# Tries the Windows build under Wine, against the Linux simulator:
#   0. build.sh again with a throwaway code-signing certificate, and every
#      signature of the folder and the installer checked
#   1. k7q2tool.exe --version
#   2. k7q2tool.exe ports, with the simulated box's pseudo-terminal mapped to COM5
#   3. k7q2tool.exe scan and upgrade on COM5, the upgrade ending verified, and
#      a second scan during the upgrade told that the port is held; the same
#      box as COM12 upgraded; redirected output in UTF-8; a scan of every
#      port with COM1 (the machine's /dev/ttyS0, where a probe may never end)
#      banned in the settings, which must end and find the box; the record of
#      the upgrade on COM12 shipped to a PostgreSQL server of the machine on
#      127.0.0.1 through the Windows libpq (records init, records push); a
#      station of two boxes (upgrade --all), and one killed while its workers
#      upgrade, whose workers must end with it
#   4. the window on a virtual X server, in English and in Chinese, its
#      pictures taken once it is drawn
#   4a. a signed set's key trusted, and refused in a copy whose keys folder
#      every user may write; two more simulated boxes on COM7 and COM8 upgraded
#      by the window's station on Xvfb, which records both verified (its
#      picture in build-windows/smoke/station-window.png) and takes its
#      workers with it when killed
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
# needed). The pictures are written to build-windows/smoke/window.png and
# window-zh.png.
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
second_box_pid=""
station_box_pids=()
xvfb_pid=""
window_pid=""
cleanup() {
    for pid in "$window_pid" "$box_pid" "$second_box_pid" "${station_box_pids[@]}" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    stop_postgres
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
    (cd "$smoke" && wine "$folder/k7q2tool.exe" upgrade --port "$high_port" --record records.jsonl) \
        >"$smoke/upgrade-high.txt" 2>&1 || status=$?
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

# COM1 is Wine's name for the machine's /dev/ttyS0, a port with no line
# behind it where a probe may never end. Banned in the settings, it is never
# opened: a scan of every port ends and finds the box, and a scan of COM1
# alone is refused as banned. Unbanned, what a scan of it does is shown (on
# some machines its open never returns, on others a write to it never
# drains), and the smoke goes on.
check_bounded_open() {
    step "k7q2tool.exe scan with COM1 banned in the settings, and scan --port COM1"
    local settings=$folder/ini/K7Q2A_upgrader.ini saved=$smoke/settings.ini status=0
    cp "$settings" "$saved"
    sed -i "s/^ban_ports=.*/ban_ports=COM1/" "$settings"
    (cd "$smoke" && timeout 60 wine "$folder/k7q2tool.exe" scan) >"$smoke/scan-banned.txt" 2>&1 || status=$?
    local alone=0
    (cd "$smoke" && timeout 60 wine "$folder/k7q2tool.exe" scan --port COM1) >"$smoke/scan-com1-banned.txt" 2>&1 ||
        alone=$?
    cp "$saved" "$settings"
    tr -d '\r' <"$smoke/scan-banned.txt" | grep -e '^ports_probed' -e '^ *entry' || true
    tr -d '\r' <"$smoke/scan-com1-banned.txt" | grep 'code banned' || true
    [ "$status" = 0 ] || fail "a scan of every port, COM1 banned, ended with exit status $status"
    ! grep -q 'COM1 ' "$smoke/scan-banned.txt" || fail "a scan with COM1 banned still names COM1"
    [ "$alone" = 5 ] && grep -q "code banned" "$smoke/scan-com1-banned.txt" ||
        fail "a scan of the banned COM1 ended with exit status $alone: $smoke/scan-com1-banned.txt"
    local began=$(date +%s) unbanned=0
    (cd "$smoke" && timeout 30 wine "$folder/k7q2tool.exe" scan --port COM1) >"$smoke/scan-com1.txt" 2>&1 || unbanned=$?
    echo "scan --port COM1, not banned: exit status $unbanned after $(($(date +%s) - began)) s" \
        "($( (tr -d '\r' <"$smoke/scan-com1.txt" | grep -m1 -o 'code [a-z-]*') || echo 'no verdict'))"
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# A private PostgreSQL server of the machine's own, on a free TCP port of
# 127.0.0.1, that the Windows tool reaches through its libpq.dll; the record
# of the upgrade on the high port is shipped to it and read back with psql.
postgres_bin=""
postgres_data=""
as_server=()
start_postgres() {
    postgres_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$postgres_bin" ] || fail "no PostgreSQL server on this machine (apt-get install postgresql)"
    postgres_data=$smoke/postgres
    mkdir -p "$postgres_data"
    # The server refuses to run as root.
    if [ "$(id -u)" = 0 ]; then
        chown postgres "$postgres_data"
        as_server=(runuser -u postgres --)
    fi
    postgres_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "${as_server[@]}" "$postgres_bin/initdb" -D "$postgres_data/db" -U k7q2 --auth=trust >"$smoke/initdb.log" 2>&1 ||
        fail "initdb failed: $smoke/initdb.log"
    "${as_server[@]}" "$postgres_bin/pg_ctl" -D "$postgres_data/db" -l "$postgres_data/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -c port=$postgres_port -c unix_socket_directories=$postgres_data" start \
        >/dev/null || fail "the PostgreSQL server did not start: $postgres_data/server.log"
}

stop_postgres() {
    [ -n "${postgres_data:-}" ] && [ -d "$postgres_data/db" ] &&
        "${as_server[@]}" "$postgres_bin/pg_ctl" -D "$postgres_data/db" -m fast -w stop >/dev/null 2>&1
    postgres_data=""
}

check_plant_records() {
    step "records init and push from Wine to PostgreSQL on 127.0.0.1"
    start_postgres
    local database="host=127.0.0.1 port=$postgres_port dbname=postgres user=k7q2" status=0
    (cd "$smoke" && wine "$folder/k7q2tool.exe" records init --database "$database") >"$smoke/records-init.txt" 2>&1 ||
        status=$?
    [ "$status" = 0 ] || fail "records init ended with exit status $status: $smoke/records-init.txt"
    (cd "$smoke" && wine "$folder/k7q2tool.exe" records push records.jsonl --database "$database") \
        >"$smoke/records-push.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "records push ended with exit status $status: $smoke/records-push.txt"
    local held
    held=$("$postgres_bin/psql" -h 127.0.0.1 -p "$postgres_port" -U k7q2 -d postgres -Atc \
        "SELECT count(*) || ' record(s), port ' || string_agg(port, ',') || ', ' || string_agg(result, ',') FROM upgrade_records")
    echo "the database holds $held"
    [[ "$held" == "1 record(s), port $high_port, verified" ]] || fail "the database holds $held, not the one record"
    stop_postgres
}

# A station of two boxes: upgrade --all with the second box on COM6, each
# box upgraded by a worker process of its own; then a station killed while
# its workers upgrade, whose workers the system must end with it (the job).
station_port=COM6
# Wine shows a Windows process's own command line.
worker_count() { pgrep -fc 'k7q2tool\.exe upgrade --worker' || true; }
workers_at_least() { [ "$(worker_count)" -ge "$1" ]; }
workers_at_most() { [ "$(worker_count)" -le "$1" ]; }
check_station() {
    step "k7q2tool.exe upgrade --all --port $com_port --port $station_port"
    "$linux_build/dist/k7q2-boxsim" --link "$smoke/box2" --serial K7Q2A0000002 >"$smoke/box2.log" 2>&1 &
    second_box_pid=$!
    wait_for "The second simulated box" 10 test -e "$smoke/box2" || { cat "$smoke/box2.log" >&2; exit 1; }
    ln -sfn "$smoke/box2" "$WINEPREFIX/dosdevices/${station_port,,}"
    wine reg add 'HKLM\Software\Wine\Ports' /v "$station_port" /d "$smoke/box2" /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    local status=0
    (cd "$smoke" && wine "$folder/k7q2tool.exe" upgrade --all --port "$com_port" --port "$station_port") \
        >"$smoke/station.txt" 2>&1 || status=$?
    tr -d '\r' <"$smoke/station.txt" | grep -e 'verified' -e '^boxes' -e 'failed' | head -n 6 || true
    [ "$status" = 0 ] || fail "upgrade --all ended with exit status $status: $smoke/station.txt"
    [ "$(grep -c 'verified' "$smoke/station.txt")" -ge 2 ] || fail "upgrade --all did not verify both boxes"

    step "a station killed while its workers upgrade"
    (cd "$smoke" && exec wine "$folder/k7q2tool.exe" upgrade --all --port "$com_port" --port "$station_port") \
        >"$smoke/station-killed.txt" 2>&1 &
    local station=$!
    wait_for "Two workers" 60 workers_at_least 2 || fail "no two workers started: $smoke/station-killed.txt"
    sleep 2
    kill -KILL "$station" 2>/dev/null || true
    wait "$station" 2>/dev/null || true
    if wait_for "The workers' end" 20 workers_at_most 0; then
        echo "the workers ended with their station"
    else
        fail "workers still run after their station was killed: $(pgrep -fa 'k7q2tool\.exe upgrade --worker')"
    fi
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$smoke/display" 2>/dev/null &
    xvfb_pid=$!
    wait_for "The virtual X server" 10 test -s "$smoke/display"
    export DISPLAY=":$(cat "$smoke/display")"
    # Wine's desktop process keeps the display its session started with, and
    # the command-line runs started one without any: a new session draws on
    # this display.
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    # The windows name fonts that Windows has and Wine lacks (the forms'
    # Microsoft YaHei, and the families chosen for each language); Wine draws
    # them with the font that stands in for them on Linux.
    local family
    for family in '微软雅黑' 'Microsoft YaHei UI' 'Segoe UI' 'Yu Gothic UI'; do
        LC_ALL=C.UTF-8 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d 'WenQuanYi Micro Hei' /f \
            >/dev/null 2>&1
    done
}

# take_window_picture LANGUAGE NAME: the window in the language of that index
# of the settings, its picture in $smoke/NAME.png.
take_window_picture() {
    local language=$1 picture=$smoke/$2.png
    step "K7Q2_upgrader.exe on a virtual X server, language $language"
    local settings=$folder/ini/K7Q2A_upgrader.ini saved=$smoke/settings.ini
    cp "$settings" "$saved"
    sed -i "/^\[app_lang\]/,/^\[/ s/^K7Q2A=.*/K7Q2A=$language/" "$settings"
    (cd "$smoke" && exec wine "$folder/K7Q2_upgrader.exe" >"$smoke/$2.log" 2>&1) &
    window_pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^K7Q2 Upgrader' | head -n 1) || {
        cp "$saved" "$settings"
        fail "the window did not appear within 120 s (see $smoke/$2.log)"
    }
    # Mapped is not yet drawn: the first paint follows the mapping.
    sleep "${K7_WINDOW_SETTLE_SEC:-3}"
    import -window "$window" "$picture"
    cp "$saved" "$settings"
    local spread
    spread=$(convert "$picture" -format '%[fx:standard_deviation]' info:)
    awk -v spread="$spread" 'BEGIN { exit !(spread > 0.02) }' ||
        fail "the window's picture is one colour (spread $spread): $picture"
    echo "$picture ($(identify -format '%wx%h' "$picture"))"
    kill "$window_pid" 2>/dev/null || true
    window_pid=""
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# The share of the window's progress bar that is filled, in per mille, read
# from a picture of the window: the bar's middle row, blue where filled.
bar_fill() {
    convert "$1" -crop 785x1+156+390 +repage -fx 'abs(b-0.996)<0.08 && abs(r-0)<0.1 && abs(g-0.475)<0.1 ? 1 : 0' \
        -format '%[fx:round(1000*mean)]' info:
}

# An upgrade through the window: Refresh, then Upgrade, each by the key the
# focused button takes, with COM1 banned (a refresh asks every port). The
# bar must end full: its last value is measured in the picture (the bar's
# rounded end leaves it a pixel short of 1000 per mille).
check_window_upgrade() {
    step "K7Q2_upgrader.exe upgrades the box, and its bar ends full"
    local settings=$folder/ini/K7Q2A_upgrader.ini saved=$smoke/settings.ini
    cp "$settings" "$saved"
    sed -i "s/^ban_ports=.*/ban_ports=COM1%$high_port%$station_port/" "$settings"
    (cd "$smoke" && exec wine "$folder/K7Q2_upgrader.exe" >"$smoke/window-upgrade.log" 2>&1) &
    window_pid=$!
    local window
    window=$(timeout 120 xdotool search --sync --onlyvisible --name '^K7Q2 Upgrader' | head -n 1) || {
        cp "$saved" "$settings"
        fail "the window did not appear within 120 s"
    }
    sleep 3
    xdotool key --window "$window" space
    sleep 8
    xdotool key --window "$window" space
    local fill=0 last=-1 same=0 tries=0
    while [ "$tries" -lt 60 ]; do
        sleep 2
        import -window "$window" "$smoke/window-upgrade.png"
        fill=$(bar_fill "$smoke/window-upgrade.png")
        if [ "$fill" = "$last" ] && [ "$fill" -gt 0 ]; then same=$((same + 1)); else same=0; fi
        last=$fill
        tries=$((tries + 1))
        [ "$same" -ge 5 ] && break
    done
    cp "$saved" "$settings"
    echo "the bar's last value: $fill per mille filled ($smoke/window-upgrade.png)"
    kill "$window_pid" 2>/dev/null || true
    window_pid=""
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    [ "$fill" -ge 990 ] || fail "the bar stopped at $fill per mille after the window's upgrade"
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
check_plant_records
check_station
check_bounded_open
start_display
take_window_picture 1 window
take_window_picture 0 window-zh
check_window_upgrade
check_key_rights
start_station_boxes
check_station_window
check_installer
check_uninstaller
end_step
echo "== how long each step took" >&2
printf '%s\n' "${timings[@]}" >&2
echo "$(printf '%4d s' $(($(date +%s) - smoke_started)))  in all" >&2
echo "== Windows smoke test passed" >&2
