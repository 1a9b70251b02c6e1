#!/usr/bin/env bash
# Builds OpenSSL's libcrypto (which signs and checks firmware sets) for
# 64-bit Windows with MinGW-w64, once, as a static library installed into the
# cache folder that later runs reuse:
#   scripts/windows/build-openssl.sh
# K7_WINDOWS_CACHE     the cache folder (default ~/.cache/k7q2-windows)
# K7_JOBS              parallel compile jobs (default 2)
# The sources come from Debian's openssl source package of the machine's
# suite, with Debian's patches applied. It prints the OpenSSL folder at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/common.sh

scripts/install-deps.sh "${K7_WINDOWS_PACKAGES[@]}"

if [ -f "$K7_WINDOWS_OPENSSL/$K7_WINDOWS_OPENSSL_STAMP" ]; then
    echo "$K7_WINDOWS_OPENSSL"
    exit 0
fi

jobs=${K7_JOBS:-2}
work=$K7_WINDOWS_CACHE/work
mkdir -p "$work"

# Only the library: no shared libraries, programs, engines or loadable
# modules, so the programs link it in and ship no OpenSSL DLL.
build_openssl() {
    local source=$1 build=$work/openssl-build
    mkdir -p "$build"
    if [ ! -f "$build/Makefile" ]; then
        (cd "$build" && "$source/Configure" mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
            --prefix="$K7_WINDOWS_OPENSSL" --libdir=lib --openssldir="$K7_WINDOWS_OPENSSL/ssl" \
            no-shared no-tests no-engine no-module no-dso no-legacy no-ui-console >&2)
    fi
    make -C "$build" -j"$jobs" build_libs >&2
    make -C "$build" install_dev >&2
}

started=$(date +%s)
source_dir=$(unpacked_sources "$work" openssl 'openssl-3.*')
build_openssl "$source_dir"
touch "$K7_WINDOWS_OPENSSL/$K7_WINDOWS_OPENSSL_STAMP"
echo "OpenSSL for Windows built in $(( ($(date +%s) - started) / 60 )) minutes" >&2
echo "$K7_WINDOWS_OPENSSL"
