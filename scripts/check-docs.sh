#!/usr/bin/env bash
# Checks the user documentation: the manual page formats without a single warning (as
# man shows it, and as the plain text of the Windows zip), both renderings keep their
# placeholders and name what their package holds, the manual names the project's
# version, every docs/ file that README.md or a page in docs/ links to exists, and
# every path, test set and test that CONTRIBUTING.md, docs/building.md and (where there
# is one) docs/architecture.md name is in the tree, each folder of src/ named in the
# last two.
# Names every fault it finds, and exits non-zero when there was one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages groff-base man-db bsdextrautils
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
# As render_manual in scripts/windows.sh makes the zip's text copy.
expect_silent "groff -ww -man -Tascii -rzip=1 docs/fenwyn.1" \
    groff -ww -man -Tascii -P-c -rzip=1 docs/fenwyn.1

# The manual as plain text, as the zip has it (with the argument zip) or as man shows it.
manual_text() {
    local zip=0
    [ "${1:-}" = zip ] && zip=1
    groff -man -Tascii -P-c -rzip="$zip" docs/fenwyn.1 2>/dev/null | col -bx
}

# The lines of one section of a rendered manual (read from standard input), heading left out.
manual_section() {
    awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name); next } inside'
}

expect_in_section() {
    local rendering=$1 section=$2 text=$3
    # grep reads to the end (no -q): under pipefail a writer cut short would fail too.
    manual_text "$rendering" | manual_section "$section" | grep -F -- "$text" >/dev/null ||
        fail "the manual ($rendering) has no \"$text\" in $section"
}

expect_not_in_section() {
    local rendering=$1 section=$2 text=$3
    ! manual_text "$rendering" | manual_section "$section" | grep -F -- "$text" >/dev/null ||
        fail "the manual ($rendering) names \"$text\" in $section"
}

# The first command line of EXAMPLES: its first line indented beyond the text's 7 columns.
first_example() {
    manual_text "$1" | manual_section EXAMPLES |
        awk '{ match($0, /^ */) } RLENGTH > 7 && RLENGTH < length($0) && !found { found = 1; print }' |
        sed 's/^ *//'
}

# Placeholders written as <word> survive as text, where italics vanish.
for rendering in man zip; do
    expect_in_section "$rendering" DIAGNOSTICS 'Unknown option:<word>'
    expect_in_section "$rendering" DIAGNOSTICS 'Could not find specified SDK: <name>'
    expect_in_section "$rendering" SYNOPSIS 'fenwyn [-sdk <name>] [-script <file>]'
    expect_in_section "$rendering" WINDOWS 'fenwyn-<version>-src.tar.gz'
done
# Each package's copy names what that package holds.
expect_in_section man 'SEE ALSO' '/usr/share/doc/fenwyn/README '
expect_in_section man 'SEE ALSO' '/usr/share/doc/fenwyn/examples/'
expect_not_in_section man 'SEE ALSO' 'README.txt'
expect_in_section zip 'SEE ALSO' 'README.txt'
expect_not_in_section zip 'SEE ALSO' 'README.md'
expect_in_section man EXAMPLES 'VSInstallDir=/usr/share/doc/fenwyn/examples/vs9/ fenwyn -list'
# The zip's copy shows the Windows examples only.
expect_not_in_section zip EXAMPLES 'export '
expect_not_in_section zip EXAMPLES '/usr/share/doc/fenwyn'
expect_not_in_section zip EXAMPLES 'POSIX'
# The zip's copy starts with cmd, the other with a POSIX shell.
[ "$(first_example zip)" = 'cd /d "%USERPROFILE%"' ] ||
    fail "the zip's manual starts its examples with \"$(first_example zip)\", not cmd"
[ "$(first_example man)" = "VCInstallDir=/usr/share/doc/fenwyn/examples/vs9/VC/ \\" ] ||
    fail "the manual starts its examples with \"$(first_example man)\", not the sample's -list"

# The manual names the version that CMake's project() gives the tool and its packages.
version=$(project_version)
[ -n "$version" ] || fail "no version found in project() of CMakeLists.txt"
grep -q "^\.TH FENWYN 1 \"[0-9-]*\" \"fenwyn $version\"" docs/fenwyn.1 ||
    fail "the manual's .TH line does not name fenwyn $version, the project's version"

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
# shellcheck disable=SC2016 # the backquotes are the text searched for, not a command
while IFS= read -r named; do
    [ -e "$named" ] || fail "README.md names $named, which does not exist"
done < <(grep -o '`docs/[^` ]*`' README.md | tr -d '`' | sort -u)

# The names in backquotes of a Markdown page that are paths in the tree: no space,
# placeholder or wildcard, not absolute, not an option, not a suffix alone (".cpp"), and
# with a / or a file's suffix.
# shellcheck disable=SC2016 # the backquotes are the text searched for, not a command
named_paths() {
    grep -o '`[^`]*`' "$1" | tr -d '`' |
        grep -vE '[][[:space:]<>*$%=|]|^/|^-|^[a-z]+:|^\.(cpp|h|sh|md|txt|1|in)$' |
        grep -E '/|\.(cpp|h|sh|md|txt|cmake|1|in|config|clang-format|clang-tidy|shellcheckrc)$' |
        LC_ALL=C sort -u || true
}

# Whether a file or folder of that name is anywhere in the tree (outside the builds).
in_tree() {
    [ -n "$(find . \( -name 'build*' -o -name packages -o -name .git \) -prune -o -name "$1" -print -quit)" ]
}

# Whether a name with a / is a path from the top of the clone or from src/ (the map of
# the source names its files from there), either of them a module named by its stem
# (host/file_write for its .h and .cpp).
path_in_tree() {
    local base
    for base in "" src/; do
        [ -e "$base$1" ] && return 0
        compgen -G "$base$1.*" >/dev/null && return 0
    done
    return 1
}

# Every path a page names is in the tree: one with a / as path_in_tree finds it, a bare
# file name anywhere in it. What the builds make (build*/, packages/) is not looked for.
check_paths() {
    local page=$1 name
    while IFS= read -r name; do
        case "$name" in build* | packages/*) continue ;; esac
        if [[ $name == */* || $name == .* ]]; then
            path_in_tree "$name" || fail "$page names $name, which is not in the tree"
        else
            in_tree "$name" || fail "$page names $name, which is nowhere in the tree"
        fi
    done < <(named_paths "$page")
}

# Every test set (FENWYN_..._TESTS) a page names is set in tests/CMakeLists.txt, and
# every test (Suite.Name) it names is defined in tests/.
# shellcheck disable=SC2016 # the backquotes are the text searched for, not a command
check_test_names() {
    local page=$1 name
    while IFS= read -r name; do
        grep -qE "^set\($name\b" tests/CMakeLists.txt ||
            fail "$page names the test set $name, which tests/CMakeLists.txt does not set"
    done < <(grep -oE '`FENWYN_[A-Z0-9_]*TESTS`' "$page" | tr -d '`' | LC_ALL=C sort -u)
    while IFS= read -r name; do
        grep -rqE "TEST(_F|_P)?\(${name%%.*}, *${name#*.}\)" tests ||
            fail "$page names the test $name, which no file in tests/ defines"
    done < <(grep -oE '`[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*`' "$page" | tr -d '`' | LC_ALL=C sort -u)
}

# A page that maps the source names every folder of src/.
check_names_every_source_folder() {
    local page=$1 folder
    for folder in src/*/; do
        grep -qF "\`$folder\`" "$page" || fail "$page does not name the folder $folder"
    done
}

check_links CONTRIBUTING.md
map_pages=(docs/building.md)
# The architecture page, where the tree has one.
[ -e docs/architecture.md ] && map_pages+=(docs/architecture.md)
for page in CONTRIBUTING.md "${map_pages[@]}"; do
    check_paths "$page"
    check_test_names "$page"
done
for page in "${map_pages[@]}"; do
    check_names_every_source_folder "$page"
done

[ "$failed" -eq 0 ] || exit 1
echo "ok: the manual page formats silently, as man shows it and as the zip's text; every docs/ link exists, and every path, test set and test that CONTRIBUTING.md, ${map_pages[*]} name"
