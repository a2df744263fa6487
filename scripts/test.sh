#!/usr/bin/env bash
# Sets everything up, builds with the tests against QtCore 6 and QtCore 5, and runs the
# whole test suite on both.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}"
echo "== QtCore 6"
build_fenwyn
ctest --test-dir "$FENWYN_BUILD" --output-on-failure --parallel "$(nproc)"
echo "== QtCore 5"
build_fenwyn_in "$FENWYN_BUILD_QT5" 5
ctest --test-dir "$FENWYN_BUILD_QT5" --output-on-failure --parallel "$(nproc)"
