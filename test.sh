#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
# The display packages give the tests that measure texts a font with Chinese
# and Japanese letters.
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_DISPLAY_PACKAGES[@]}" "${K7_TEST_PACKAGES[@]}"

build=build-sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DK7_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# A few seconds of each fuzz target, as a smoke test; skipped where clang's
# fuzz build cannot be made.
if scripts/fuzz.sh --build-only >/dev/null; then
    scripts/fuzz.sh "${K7_FUZZ_SMOKE_SECONDS:-5}"
else
    echo "The fuzz build failed; the fuzz smoke test is skipped." >&2
fi

# The Debian package, built from the shipped programs and checked with lintian.
scripts/check-deb.sh

# The test suite last, so that its summary closes the output.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
