#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer and UBSan, then runs
# each fuzz target from its committed corpus, side by side. FUZZ_SECONDS sets how long
# (default 60).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fuzz_seconds=${FUZZ_SECONDS:-60}
sanitized="$FENWYN_ROOT/build-sanitize"
fuzzing="$FENWYN_ROOT/build-fuzz"
targets=(config_scan path_macros message_format)
fuzz_pids=()

build_sanitized() {
    echo "== the whole test suite, built with -fsanitize=address,undefined"
    configure_and_build "$sanitized" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DFENWYN_SANITIZE=ON -DFENWYN_BUILD_TESTS=ON
}

build_fuzz_targets() {
    echo "== the fuzz targets"
    configure_and_build "$fuzzing" -DCMAKE_CXX_COMPILER=clang++ -DFENWYN_FUZZ=ON -DFENWYN_BUILD_TESTS=OFF
}

# Each target in the background, in a directory of its own below $work with a copy of
# its corpus and its log.
start_fuzzing() {
    local target options
    echo "== fuzz targets, ${fuzz_seconds}s each"
    for target in "${targets[@]}"; do
        mkdir -p "$work/$target/corpus"
        cp "$FENWYN_ROOT/fuzz/corpus/$target/"* "$work/$target/corpus/"
        options=(-max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$work/$target/")
        [ "$target" = config_scan ] && options+=(-dict="$FENWYN_ROOT/fuzz/config_scan.dict" -max_len=8192)
        (cd "$work/$target" && "$fuzzing/fuzz/fuzz_$target" "${options[@]}" corpus >log 2>&1) &
        fuzz_pids+=($!)
    done
}

run_sanitized_suite() {
    echo "== the whole test suite under -fsanitize=address,undefined"
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)"
}

# Waits for every fuzzer and reports each; fails when one found something.
finish_fuzzing() {
    local i target failed=0
    for i in "${!fuzz_pids[@]}"; do
        target=${targets[$i]}
        if wait "${fuzz_pids[$i]}"; then
            echo "fuzz_$target: clean, $(grep -E '^stat::number_of_executed_units' "$work/$target/log" | awk '{print $2}') runs, corpus $(find "$work/$target/corpus" -type f | wc -l) inputs"
        else
            echo "fuzz_$target: FAILED"
            tail -n 60 "$work/$target/log"
            failed=1
        fi
    done
    return "$failed"
}

main() {
    install_packages "${FENWYN_PACKAGES[@]}" clang libclang-rt-14-dev
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    build_sanitized
    run_sanitized_suite
    build_fuzz_targets
    start_fuzzing
    finish_fuzzing
}

main "$@"
