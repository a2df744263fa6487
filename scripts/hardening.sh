#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer and UBSan, then runs
# each fuzz target from its committed corpus. FUZZ_SECONDS sets how long (default 60).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" clang libclang-rt-14-dev

fuzz_seconds=${FUZZ_SECONDS:-60}
sanitized="$FENWYN_ROOT/build-sanitize"
fuzzing="$FENWYN_ROOT/build-fuzz"

echo "== whole test suite under -fsanitize=address,undefined"
cmake -S "$FENWYN_ROOT" -B "$sanitized" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DFENWYN_SANITIZE=ON -DFENWYN_BUILD_TESTS=ON >/dev/null
cmake --build "$sanitized" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)"

echo "== fuzz targets, ${fuzz_seconds}s each"
cmake -S "$FENWYN_ROOT" -B "$fuzzing" -DCMAKE_CXX_COMPILER=clang++ -DFENWYN_FUZZ=ON \
    -DFENWYN_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzzing" --parallel "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(config_scan path_macros message_format)
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus"
    cp "$FENWYN_ROOT/fuzz/corpus/$target/"* "$work/$target/corpus/"
    options=(-max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$work/$target/")
    [ "$target" = config_scan ] && options+=(-dict="$FENWYN_ROOT/fuzz/config_scan.dict" -max_len=8192)
    (cd "$work/$target" && "$fuzzing/fuzz/fuzz_$target" "${options[@]}" corpus >log 2>&1) &
    pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz_$target: clean, $(grep -E '^stat::number_of_executed_units' "$work/$target/log" | awk '{print $2}') runs, corpus $(find "$work/$target/corpus" -type f | wc -l) inputs"
    else
        echo "fuzz_$target: FAILED"
        tail -n 60 "$work/$target/log"
        failed=1
    fi
done
exit "$failed"
