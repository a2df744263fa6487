#!/usr/bin/env bash
# Sets everything up, builds with the tests against QtCore 6 and QtCore 5, and runs the
# whole test suite on both.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}"
for qt in 6 5; do
    echo "== QtCore $qt"
    build_fenwyn "$qt"
    ctest --test-dir "$(build_dir "$qt")" --output-on-failure --parallel "$(nproc)"
done
