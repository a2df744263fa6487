#!/usr/bin/env bash
# Sets everything up, builds with the tests against QtCore 6 and QtCore 5, runs the
# whole test suite on both, and then compares the two builds on hostile configurations.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The same seed gives the same configurations; FENWYN_DIFFERENTIAL_SEED and
# FENWYN_DIFFERENTIAL_CASES choose others. A difference that is not a known one between
# the releases' XML readers fails, naming the seed and the case.
compare_qt_releases() {
    echo "== QtCore 6 against QtCore 5"
    (cd "$(build_dir 6)" &&
        differential/qt_release_differential "$(build_dir 6)/fenwyn" "$(build_dir 5)/fenwyn" \
            "${FENWYN_DIFFERENTIAL_SEED:-1}" "${FENWYN_DIFFERENTIAL_CASES:-2000}")
}

install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}"
for qt in 6 5; do
    echo "== QtCore $qt"
    build_fenwyn "$qt"
    ctest --test-dir "$(build_dir "$qt")" --output-on-failure --parallel "$(nproc)"
done
compare_qt_releases
