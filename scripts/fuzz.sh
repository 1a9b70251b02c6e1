#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target] [target ...]
#   scripts/fuzz.sh --build-only
# Targets: frame_decoder, package_reader, packing_command (default: all).
# The corpus grows in build-fuzz/corpus/<target>, seeded from fuzz/corpus;
# an input that breaks a target is written to build-fuzz/findings/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
scripts/install-deps.sh "${K7_BUILD_PACKAGES[@]}" "${K7_FUZZ_PACKAGES[@]}"

build_only=false
if [ "${1:-}" = --build-only ]; then
    build_only=true
    shift
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(frame_decoder package_reader packing_command)

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK7_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
$build_only && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    options=(-max_total_time="$seconds" -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    echo "== fuzz_$target for ${seconds}s" >&2
    # The targets log nothing; what is shown is the fuzzer's own progress.
    if ! "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
        echo "fuzz_$target found a failing input, kept in $findings;" >&2
        echo "once it is fixed, keep the input in tests/data/fuzz-regressions/$target/:" >&2
        grep -A20 -E "broke|ERROR" "$build/fuzz_$target.log" | head -40 >&2
        status=1
    fi
    grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz_$target.log" >&2 || true
done
exit $status
