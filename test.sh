#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test: first the main build with Qt 6, then the same suite built with Qt 5.15,
# which the project keeps supporting. Arguments go to both ctest runs.
# K7_TEST_QT5=no skips the second build (where Qt 5 is not installed).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
# The display packages give the tests that measure texts a font with Chinese
# and Japanese letters.
packages=("${K7_BUILD_PACKAGES[@]}" "${K7_DISPLAY_PACKAGES[@]}")
[ "${K7_TEST_QT5:-yes}" = no ] || packages+=("${K7_QT5_PACKAGES[@]}")
scripts/install-deps.sh "${packages[@]}"

# build_sanitized FOLDER QT_MAJOR
build_sanitized() {
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Debug -DK7_SANITIZE=ON -DK7_QT="$2" >/dev/null
    cmake --build "$1" -j"$(nproc)"
}

# run_suite FOLDER [CTEST ARGUMENTS...]
run_suite() {
    local folder=$1
    shift
    (cd "$folder" && ctest --output-on-failure -j"$(nproc)" "$@")
}

build_sanitized build-sanitize 6

# A few seconds of each fuzz target, as a smoke test; skipped where clang's
# fuzz build cannot be made.
if scripts/fuzz.sh --build-only >/dev/null; then
    scripts/fuzz.sh "${K7_FUZZ_SMOKE_SECONDS:-5}"
else
    echo "The fuzz build failed; the fuzz smoke test is skipped." >&2
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
qt6=passed
run_suite build-sanitize "$@" || qt6=failed

# Qt 5 is tested even when Qt 6 failed, so that one run shows both.
qt5=skipped
if [ "${K7_TEST_QT5:-yes}" != no ]; then
    echo "== The same suite built with Qt 5" >&2
    qt5=failed
    if build_sanitized build-sanitize-qt5 5 && run_suite build-sanitize-qt5 "$@"; then
        qt5=passed
    fi
fi

# The last word says what happened to each build.
echo "Test suite with Qt 6: $qt6; with Qt 5: $qt5."
[ "$qt6" = passed ] && [ "$qt5" != failed ]
