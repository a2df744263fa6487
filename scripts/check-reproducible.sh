#!/usr/bin/env bash
# Builds the packages of the commit checked out a second time, in a fresh clone in
# another directory, and compares them byte for byte with those package.sh and
# windows.sh left here (run those first). Only the packages are built again
# (package.sh --package-only, windows.sh --package-only): no test and no check runs
# twice. The clone uses the same Windows cache (FENWYN_WINDOWS_CACHE), so QtCore is not
# built again. What is compared is the commit: changes not committed are in the first
# build only, and make the check fail.
#
#   bash scripts/check-reproducible.sh            the .deb and the Windows zip and source archive
#   bash scripts/check-reproducible.sh --linux    the .deb only
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# The SHA256SUMS of the first build must be there.
check_first_build() {
    local file
    for file in "$@"; do
        [ -s "$file" ] || { echo "no $file: run package.sh and windows.sh first" >&2; exit 1; }
    done
}

fresh_clone() {
    local clone=$1
    git clone -q --no-hardlinks "$FENWYN_ROOT" "$clone"
    git -C "$clone" checkout -q "$(git -C "$FENWYN_ROOT" rev-parse HEAD)"
}

# Runs SCRIPT --package-only in the clone; its output is shown only when it fails.
package_again() {
    local clone=$1 script=$2 log
    log="$clone.$(basename "$script" .sh).log"
    echo "== $script --package-only, in $clone"
    bash "$clone/$script" --package-only >"$log" 2>&1 || { tail -n 40 "$log"; exit 1; }
}

# The SHA256SUMS of the first build, then that of the second.
same_sums() {
    if cmp -s "$1" "$2"; then
        sed 's/^/ok: the same bytes: /' "$1"
    else
        echo "FAILED: two builds of $(git -C "$FENWYN_ROOT" rev-parse --short HEAD) differ:" >&2
        diff "$1" "$2" >&2 || true
        return 1
    fi
}

main() {
    local windows=yes again clone same=yes
    [ "${1:-}" = --linux ] && windows=''
    check_first_build "$FENWYN_ROOT/packages/SHA256SUMS" \
        ${windows:+"$FENWYN_ROOT/build-windows/packages/SHA256SUMS"}
    again=$(mktemp -d)
    # shellcheck disable=SC2064 # the directory is known now, and removed at exit
    trap "rm -rf '$again'" EXIT
    clone="$again/fenwyn"
    fresh_clone "$clone"
    package_again "$clone" scripts/package.sh
    [ -z "$windows" ] || package_again "$clone" scripts/windows.sh
    same_sums "$FENWYN_ROOT/packages/SHA256SUMS" "$clone/packages/SHA256SUMS" || same=
    if [ -n "$windows" ]; then
        same_sums "$FENWYN_ROOT/build-windows/packages/SHA256SUMS" \
            "$clone/build-windows/packages/SHA256SUMS" || same=
    fi
    [ -n "$same" ]
}

main "$@"
