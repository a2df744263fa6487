#!/usr/bin/env bash
# Builds an optimised Fenwyn with its benchmarks and prints the in-process figures
# (Google Benchmark) and the whole-process figures side by side with their floors.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" libbenchmark-dev

bench="$FENWYN_ROOT/build-bench"
cmake -S "$FENWYN_ROOT" -B "$bench" -DCMAKE_BUILD_TYPE=Release -DFENWYN_BUILD_BENCH=ON \
    -DFENWYN_BUILD_TESTS=OFF >/dev/null
cmake --build "$bench" --parallel "$(nproc)"

echo "== in-process"
"$bench/bench/fenwyn_scan_benchmark" --benchmark_min_time=0.2
echo
echo "== whole process"
"$bench/bench/fenwyn_process_figures"
