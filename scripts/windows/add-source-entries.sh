#!/usr/bin/env bash
# Debian's sources for the suite the machine runs, which the Windows builds
# of Qt and OpenSSL are made from: a deb-src twin of each deb entry, written once.
set -euo pipefail
list=/etc/apt/sources.list.d/k7q2-deb-src.sources
grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && exit 0
grep -qs '^deb-src' /etc/apt/sources.list && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$list" >/dev/null
"${sudo_cmd[@]}" apt-get update -qq
