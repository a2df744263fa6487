#!/usr/bin/env bash
# Checks the user documentation: the manual page formats without a single warning (as
# man shows it, and as the plain text of the Windows zip), and every docs/ file that
# README.md or a page in docs/ links to exists. Names every fault it finds, and exits
# non-zero when there was one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages groff-base man-db
cd "$FENWYN_ROOT"

failed=0
fail() {
    echo "check-docs: $*" >&2
    failed=1
}

# Runs a formatter; anything it writes to standard error is a fault.
expect_silent() {
    local what=$1 errors
    shift
    if ! errors=$("$@" 2>&1 >/dev/null); then
        fail "$what failed: $errors"
    elif [ -n "$errors" ]; then
        fail "$what warns:"$'\n'"$errors"
    fi
}

expect_silent "man -l docs/fenwyn.1" man -l docs/fenwyn.1
# As lintian reads the page in the Debian package.
expect_silent "man --warnings -l docs/fenwyn.1" env LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z docs/fenwyn.1
expect_silent "groff -ww -man -z docs/fenwyn.1" groff -ww -man -z docs/fenwyn.1
expect_silent "groff -ww -man -Tascii docs/fenwyn.1" groff -ww -man -Tascii docs/fenwyn.1

# The targets of a Markdown file's relative links, one a line, as written.
relative_links() {
    grep -o '\]([^)#]*' "$1" | sed 's/^](//' | grep -v -e '^[a-z]*:' -e '^$' || true
}

check_links() {
    local page=$1 link dir
    dir=$(dirname "$page")
    while IFS= read -r link; do
        [ -e "$dir/$link" ] || fail "$page links to $link, which does not exist"
    done < <(relative_links "$page")
}

check_links README.md
for page in docs/*.md; do
    check_links "$page"
done
# README also names docs/ files outside links, in backquotes.
while IFS= read -r named; do
    [ -e "$named" ] || fail "README.md names $named, which does not exist"
done < <(grep -o '`docs/[^` ]*`' README.md | tr -d '`' | sort -u)

[ "$failed" -eq 0 ] || exit 1
echo "ok: the manual page formats silently; every docs/ link exists"
