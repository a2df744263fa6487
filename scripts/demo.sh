#!/usr/bin/env bash
# Sets everything up, builds, and runs Fenwyn on the sample installation in examples/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}"
build_fenwyn 6 fenwyn

cd "$FENWYN_ROOT/examples"
# What a Visual Studio 2008 command prompt would set, relative to examples/.
export VCInstallDir='vs9\VC\' VSInstallDir='vs9\'
script=$(mktemp -d)/env.bat
show() {
    echo
    printf '$ fenwyn'; printf ' %q' "$@"; echo
    "$(build_dir 6)/fenwyn" "$@" || echo "(exit status $?)"
}
show -list
show -sdk "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)"
show -sdk "Pocket PC 2003 (ARMV4)"
show -sdk "Smartphone 2003 (ARMV4)"
show -script "$script"
echo "--- $script:"
cat "$script"
