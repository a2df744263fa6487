#!/usr/bin/env bash
# Builds the packages of the commit checked out a second time, in a fresh clone in
# another directory, and compares them byte for byte with those package.sh and
# windows.sh left here (run those first). The clone uses the same Windows cache
# (FENWYN_WINDOWS_CACHE), so QtCore is not built again. What is compared is the commit:
# changes not committed are in the first build only, and make the check fail.
#
#   bash scripts/check-reproducible.sh            the .deb and the Windows zip and source archive
#   bash scripts/check-reproducible.sh --linux    the .deb only
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

windows=yes
[ "${1:-}" = --linux ] && windows=

sums=("$FENWYN_ROOT/packages/SHA256SUMS")
[ -n "$windows" ] && sums+=("$FENWYN_ROOT/build-windows/packages/SHA256SUMS")
for file in "${sums[@]}"; do
    [ -s "$file" ] || { echo "no $file: run package.sh and windows.sh first" >&2; exit 1; }
done

again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
git clone -q --no-hardlinks "$FENWYN_ROOT" "$again/fenwyn"
git -C "$again/fenwyn" checkout -q "$(git -C "$FENWYN_ROOT" rev-parse HEAD)"

echo "== the packages again, in $again/fenwyn"
bash "$again/fenwyn/scripts/package.sh" >"$again/package.log" 2>&1 ||
    { tail -n 40 "$again/package.log"; exit 1; }
if [ -n "$windows" ]; then
    bash "$again/fenwyn/scripts/windows.sh" >"$again/windows.log" 2>&1 ||
        { tail -n 40 "$again/windows.log"; exit 1; }
fi

same=yes
compare() { # the SHA256SUMS of the first build, then that of the second
    if cmp -s "$1" "$2"; then
        sed 's/^/ok: the same bytes: /' "$1"
    else
        echo "FAILED: two builds of $(git -C "$FENWYN_ROOT" rev-parse --short HEAD) differ:" >&2
        diff "$1" "$2" >&2 || true
        same=
    fi
}
compare "$FENWYN_ROOT/packages/SHA256SUMS" "$again/fenwyn/packages/SHA256SUMS"
if [ -n "$windows" ]; then
    compare "$FENWYN_ROOT/build-windows/packages/SHA256SUMS" \
        "$again/fenwyn/build-windows/packages/SHA256SUMS"
fi
[ -n "$same" ]
