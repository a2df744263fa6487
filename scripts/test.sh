#!/usr/bin/env bash
# Sets everything up, builds with the tests, and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}"
build_fenwyn
ctest --test-dir "$FENWYN_BUILD" --output-on-failure --parallel "$(nproc)"
