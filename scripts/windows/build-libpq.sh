#!/usr/bin/env bash
# Builds PostgreSQL's client library, libpq (which ships records to a plant's
# database), for 64-bit Windows with MinGW-w64, once, into the cache folder
# that later runs reuse:
#   scripts/windows/build-libpq.sh
# K7_WINDOWS_CACHE     the cache folder (default ~/.cache/k7q2-windows)
# K7_JOBS              parallel compile jobs (default 2)
# The sources come from Debian's postgresql source package of the machine's
# suite, with Debian's patches applied. Only libpq and the headers a client
# needs are installed: libpq.dll, its import library and libpq-fe.h. It
# prints the libpq folder at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/common.sh

scripts/install-deps.sh "${K7_WINDOWS_PACKAGES[@]}"

if [ -f "$K7_WINDOWS_LIBPQ/$K7_WINDOWS_LIBPQ_STAMP" ]; then
    echo "$K7_WINDOWS_LIBPQ"
    exit 0
fi

jobs=${K7_JOBS:-2}
work=$K7_WINDOWS_CACHE/work
mkdir -p "$work"

# A plain connection over TCP: no SSL, Kerberos, LDAP, readline or zlib,
# so libpq.dll needs nothing but Windows' own DLLs.
build_libpq() {
    local source=$1 build=$work/postgresql-build
    mkdir -p "$build"
    if [ ! -f "$build/GNUmakefile" ]; then
        (cd "$build" && "$source/configure" --host=x86_64-w64-mingw32 --prefix="$K7_WINDOWS_LIBPQ" \
            --without-readline --without-zlib --without-icu --without-openssl --without-gssapi \
            --without-ldap --without-llvm >&2)
    fi
    make -C "$build/src/include" -j"$jobs" >&2
    make -C "$build/src/common" -j"$jobs" >&2
    make -C "$build/src/port" -j"$jobs" >&2
    make -C "$build/src/interfaces/libpq" -j"$jobs" >&2
    make -C "$build/src/include" install >&2
    make -C "$build/src/interfaces/libpq" install >&2
}

started=$(date +%s)
source_dir=$(unpacked_sources "$work" "postgresql-$K7_WINDOWS_POSTGRESQL_MAJOR" "postgresql-$K7_WINDOWS_POSTGRESQL_MAJOR-*")
build_libpq "$source_dir"
touch "$K7_WINDOWS_LIBPQ/$K7_WINDOWS_LIBPQ_STAMP"
echo "libpq for Windows built in $(( ($(date +%s) - started) / 60 )) minutes" >&2
echo "$K7_WINDOWS_LIBPQ"
