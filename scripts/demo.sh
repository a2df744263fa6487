#!/usr/bin/env bash
# Sets everything up, builds, and runs Fenwyn on the sample installation in examples/.
# The build's output goes to a log that is shown only when the build fails, so what is
# shown is the tool's own; the script it writes goes to a temporary directory that is
# removed at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "Building fenwyn (QtCore 6) ..."
if ! build_fenwyn 6 fenwyn >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log" >&2
    echo "The build failed; its output is above." >&2
    exit 1
fi
tool="$(build_dir 6)/fenwyn"
echo "Built: ${tool#"$FENWYN_ROOT"/}"

cd "$FENWYN_ROOT/examples"
# What a Visual Studio 2008 command prompt would set, relative to examples/. For a real
# installation, set them to its VC and Visual Studio directories instead.
# shellcheck disable=SC1003 # the backslashes are the values', as Visual Studio writes them
export VCInstallDir='vs9\VC\' VSInstallDir='vs9\'
echo "In examples/, with VCInstallDir=$VCInstallDir VSInstallDir=$VSInstallDir"
# Shows the command as one would type it, a word with a space in double quotes.
show() {
    local word
    echo
    printf '$ fenwyn'
    for word in "$@"; do
        case $word in *' '*) printf ' "%s"' "$word" ;; *) printf ' %s' "$word" ;; esac
    done
    echo
    "$tool" "$@" 2>&1 || echo "(exit status $?)"
}
script="$scratch/env.bat"
show -list
show -sdk "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)"
show -sdk "Pocket PC 2003 (ARMV4)"
show -sdk "Smartphone 2003 (ARMV4)"
show -script "$script"
echo "--- the script it wrote:"
cat "$script"
