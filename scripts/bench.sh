#!/usr/bin/env bash
# Builds an optimised Fenwyn with its benchmarks and prints the in-process figures
# (Google Benchmark) and the whole-process figures side by side with their floors.
#
#   bash scripts/bench.sh           the figures of docs/performance.md; fails on a missed target
#   bash scripts/bench.sh --quick   small sizes, a few runs: shows that everything builds and
#                                   runs (CI runs this), and fails only when something does not
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" libbenchmark-dev

quick=
case "${1:-}" in
"") ;;
--quick) quick=--quick ;;
*)
    echo "usage: bash scripts/bench.sh [--quick]" >&2
    exit 2
    ;;
esac

bench="$FENWYN_ROOT/build-bench"
configure_and_build "$bench" -DCMAKE_BUILD_TYPE=Release -DFENWYN_BUILD_BENCH=ON -DFENWYN_BUILD_TESTS=OFF

# The scripts of the -script run go beside the build, on the disk the clone is on: a
# memory file system would hide what writing them costs.
scripts=$(mktemp -d "$bench/scripts.XXXXXX")
trap 'rm -rf "$scripts"' EXIT

echo "== in-process"
if [ -n "$quick" ]; then
    "$bench/bench/fenwyn_scan_benchmark" --benchmark_min_time=0.01 \
        --benchmark_filter='expandTypicalList|expandLongList/(8|512)$|scanInMemory/(10|100)$'
else
    "$bench/bench/fenwyn_scan_benchmark" --benchmark_min_time=0.2
fi
echo
echo "== whole process"
"$bench/bench/fenwyn_process_figures" $quick "$scripts"
