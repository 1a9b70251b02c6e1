#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test: first the main build with Qt 6, then the same programs and tests built
# with Qt 5.15, which the project keeps supporting; on Qt 5 the tests labelled
# "long" in tests/CMakeLists.txt are left out (their code does not differ
# between the two), which keeps the whole script within 40 minutes on two
# cores. K7_QT5_ALL=yes runs every test on Qt 5 as well. Arguments go to every
# ctest run.
# K7_TEST_QT5=no skips the second build (where Qt 5 is not installed).
# After the Qt 6 suite, the tests that run threads (labelled "threads" in
# tests/CMakeLists.txt) are built alone with ThreadSanitizer, which cannot
# share a program with AddressSanitizer, and run; tests/tsan_reports.py then
# fails on any race our code takes part in. K7_TEST_TSAN=no skips them.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
# The display packages give the tests that measure texts a font with Chinese
# and Japanese letters.
packages=("${K7_BUILD_PACKAGES[@]}" "${K7_DISPLAY_PACKAGES[@]}" "${K7_TEST_PACKAGES[@]}" "${K7_DEB_PACKAGES[@]}")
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

# The Debian package, built from the shipped programs and checked with lintian.
scripts/check-deb.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
qt6=passed
run_suite build-sanitize "$@" || qt6=failed

tsan=skipped
if [ "${K7_TEST_TSAN:-yes}" != no ]; then
    echo "== The tests that run threads, built with ThreadSanitizer" >&2
    tsan=failed
    tsan_reports=$(mktemp -d)
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DK7_TSAN=ON -DK7_QT=6 >/dev/null
    # The reports are read afterwards, so a report does not change a program's
    # exit status (the tests check the tool's); a worker started by a
    # threaded window execs at once, so the fork's own threads do not matter.
    if cmake --build build-tsan -j"$(nproc)" --target threads_tests \
        && TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp die_after_fork=0 exitcode=0 log_path=$tsan_reports/report" \
            run_suite build-tsan -L threads "$@" \
        && python3 tests/tsan_reports.py "$tsan_reports"; then
        tsan=passed
    fi
    rm -rf "$tsan_reports"
fi

# Qt 5 is tested even when Qt 6 failed, so that one run shows both.
qt5=skipped
if [ "${K7_TEST_QT5:-yes}" != no ]; then
    echo "== The same suite built with Qt 5" >&2
    qt5=failed
    qt5_tests=(-LE long)
    [ "${K7_QT5_ALL:-no}" = yes ] && qt5_tests=()
    if build_sanitized build-sanitize-qt5 5 && run_suite build-sanitize-qt5 "${qt5_tests[@]}" "$@"; then
        qt5=passed
    fi
fi

# The last word says what happened to each build.
qt5_scope="all tests"
[ "${K7_QT5_ALL:-no}" = yes ] || qt5_scope="all but the long tests"
echo "Test suite with Qt 6: $qt6; threads under ThreadSanitizer: $tsan; with Qt 5 ($qt5_scope): $qt5."
[ "$qt6" = passed ] && [ "$tsan" != failed ] && [ "$qt5" != failed ]
