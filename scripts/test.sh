#!/usr/bin/env bash
# Sets everything up, builds with the tests against QtCore 6 and QtCore 5, runs the
# whole test suite on both, and then compares the two builds on hostile configurations.
# Ends with what ran: each build's test programs and its cases passed, failed and skipped,
# and the comparison; a failing build's suite does not keep the other from running. The
# last line is "test.sh: N passed, N failed, N skipped", the cases of both builds (a
# build that gives no count, and a failed comparison, each count as one failed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

summary=() # one line for each build and for the comparison
passed=0 # test cases, over both builds
failed=0
skipped=0

# The test programs of a build, by name.
test_programs() {
    find "$1/tests" -maxdepth 1 -type f -name '*_test' -executable -printf '%f\n' | LC_ALL=C sort |
        paste -sd' '
}

# Runs a build's whole suite and adds its line to the summary, from ctest's own count
# ("100% tests passed, 0 tests failed out of 122", where a skipped case counts as
# passed) and its list of skipped cases ("  7 - Suite.Name (Skipped)").
run_suite() {
    local qt=$1 build log status=0 counts total failures skips
    build=$(build_dir "$qt")
    log=$(mktemp)
    echo "== QtCore $qt"
    build_fenwyn "$qt"
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" | tee "$log" || status=$?
    counts=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log")
    skips=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
    rm -f "$log"
    if [ -z "$counts" ]; then
        summary+=("QtCore $qt ($(basename "$build")): FAILED, ctest gave no count (status $status)")
        failed=$((failed + 1))
        return 0
    fi
    read -r failures total <<<"$counts"
    passed=$((passed + total - failures - skips))
    failed=$((failed + failures))
    skipped=$((skipped + skips))
    summary+=("QtCore $qt ($(basename "$build")): of $total cases $((total - failures - skips)) passed, $failures failed, $skips skipped on this host; programs: $(test_programs "$build")")
}

# The same seed gives the same configurations; FENWYN_DIFFERENTIAL_SEED and
# FENWYN_DIFFERENTIAL_CASES choose others. A difference that is not a known one between
# the releases' XML readers fails, naming the seed and the case.
compare_qt_releases() {
    local cases=${FENWYN_DIFFERENTIAL_CASES:-2000} seed=${FENWYN_DIFFERENTIAL_SEED:-1}
    echo "== QtCore 6 against QtCore 5"
    if (cd "$(build_dir 6)" &&
        differential/qt_release_differential "$(build_dir 6)/fenwyn" "$(build_dir 5)/fenwyn" \
            "$seed" "$cases" 0 "$(nproc)"); then
        summary+=("QtCore 6 against 5: $cases hostile configurations (seed $seed) give the same, but for the known differences")
    else
        failed=$((failed + 1))
        summary+=("QtCore 6 against 5: FAILED on $cases hostile configurations (seed $seed)")
    fi
}

print_summary() {
    local line
    echo "== test.sh summary"
    for line in "${summary[@]}"; do
        echo "$line"
    done
    echo "test.sh: $passed passed, $failed failed, $skipped skipped"
}

install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}"
run_suite 6
run_suite 5
compare_qt_releases
print_summary
[ "$failed" -eq 0 ]
