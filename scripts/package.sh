#!/usr/bin/env bash
# Builds Fenwyn as Debian builds its packages (dpkg-buildflags: fortified functions,
# stack protector, full RELRO, immediate binding, PIE), against QtCore 6; installs it
# into a temporary prefix and runs the installed tool on the sample installation; then
# makes the .deb, checks what it holds and depends on (against what docs/building.md
# says), that its README names only what it holds and that the README's first command
# gives the listing the README shows, and that lintian finds nothing in it, and leaves
# it with its SHA-256 sum in packages/ at the top of the clone.
#
#   bash scripts/package.sh                 build, check and leave the .deb
#   bash scripts/package.sh --package-only  only build the .deb and leave it, no check
#                                           (check-reproducible.sh compares its bytes)
#
# One .deb is shipped: the QtCore 6 build, for Debian 12 and releases after it. A
# QtCore 5 build made here would need Debian 12's C library all the same, so it would
# serve no release the QtCore 6 one does not. The QtCore 5 build is tested by test.sh;
# here it would check nothing more (the install rules and the flags do not depend on
# the QtCore version), so it is not built here.
#
# The .deb is the same bytes for the same commit: its files carry the commit's time
# (see source_date_epoch in setup.sh) and dpkg-deb builds it from the staged tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

packages="$FENWYN_ROOT/packages"
docdir=usr/share/doc/fenwyn # in the package
sample_sdk='SDK Name: "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)" '

check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; exit 1; fi
}

# Debian's flags, with every hardening feature, against QtCore 6, into BUILD.
# dpkg-buildflags maps the directory it runs in out of what the compiler writes, so it
# runs at the top of the clone.
package_build() {
    local build=$1
    (
        cd "$FENWYN_ROOT"
        eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
        configure_and_build "$build" -DFENWYN_QT_VERSION=6 -DFENWYN_BUILD_TESTS=OFF \
            -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
            -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
    )
}

# Whether TOOL lists the SDKs of the sample installation below the absolute directory
# EXAMPLES, with only the two variables set, to vs9/VC/ and vs9/ there.
lists_the_sample() {
    local tool=$1 examples=$2 listing
    listing=$(env -i "VCInstallDir=$examples/vs9/VC/" "VSInstallDir=$examples/vs9/" "$tool" -list 2>&1)
    grep -qxF "$sample_sdk" <<<"$listing"
}

# What `cmake --install` gives: the tool, the manual, the readme and the sample, and not
# the lintian override, which is the .deb's alone.
check_installed() {
    local build=$1 prefix="$work/prefix" listing
    cmake --install "$build" --prefix "$prefix" >/dev/null
    check "man page installed" test -s "$prefix/share/man/man1/fenwyn.1.gz"
    check "readme and sample installation installed" \
        test -s "$prefix/share/doc/fenwyn/README" -a \
        -s "$prefix/share/doc/fenwyn/examples/vs9/VC/vcpackages/WCE.VCPlatform.config"
    check "no lintian override installed" test ! -e "$prefix/share/lintian"
    # shellcheck disable=SC1003 # the backslashes are the values', as Visual Studio writes them
    listing=$(cd "$FENWYN_ROOT/examples" && env -i 'VCInstallDir=vs9\VC\' 'VSInstallDir=vs9\' \
        "$prefix/bin/fenwyn" -list 2>&1)
    check "installed fenwyn lists the sample SDKs" grep -qxF "$sample_sdk" <<<"$listing"
}

# cpack gives the control data (the dependencies come from what the binary links); the
# .deb is then built again from its tree, with the lintian override, every file with the
# commit's time and fixed permission bits, owned by root.
make_deb() {
    local build=$1 deb=$2 tree="$work/tree" epoch
    epoch=$(source_date_epoch)
    (cd "$build" && cpack -G DEB -B "$work/cpack" >/dev/null)
    dpkg-deb -R "$work/cpack"/fenwyn_*.deb "$tree"
    install -D -m 644 "$FENWYN_ROOT/packaging/debian/lintian-overrides" \
        "$tree/usr/share/lintian/overrides/fenwyn"
    # As Debian's own packages are stripped: no compiler notes either.
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$tree/usr/bin/fenwyn"
    (cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
    stamp_package_tree "$tree" usr/bin/fenwyn
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
}

# From the package's files alone, unpacked into a root of their own: the tool lists the
# sample installation the package ships, with the variables the manual's example sets;
# the package's README names only what the package holds, and its first command, run
# on the unpacked package, prints the listing the README shows after it.
check_deb_sample() {
    local deb=$1 root="$work/unpacked"
    dpkg-deb -x "$deb" "$root"
    check ".deb's fenwyn lists the SDKs of the sample it ships in /$docdir/examples" \
        lists_the_sample "$root/usr/bin/fenwyn" "$root/$docdir/examples"
    check "every file the .deb's README names is in the .deb" readme_names_what_is_there "$root"
    check "the .deb's README's first command prints the listing it shows" readme_listing_holds "$root"
}

# The absolute names in the package's README, one a line.
readme_names() {
    grep -oE '/usr/[^[:space:],:]*' "$1/$docdir/README" | sort -u
}

readme_names_what_is_there() {
    local root=$1 name found=yes
    while IFS= read -r name; do
        [ -e "$root$name" ] || { echo "the .deb's README names $name, which the .deb does not hold" >&2; found=; }
    done < <(readme_names "$root")
    [ -n "$found" ]
}

# The README's first command ("  VCInstallDir=... VSInstallDir=... fenwyn -list") run
# with the unpacked package's tool and sample, and the lines the README shows after
# "It prints" (the tool ends each line with a space, which the README leaves out).
readme_listing_holds() {
    local root=$1 readme="$1/$docdir/README" command words shown printed
    command=$(grep -m1 -E '^  VCInstallDir=' "$readme" | sed "s|/usr/|$root/usr/|g")
    read -ra words <<<"$command"
    [ "${words[2]}" = fenwyn ] || { echo "the README's first command is not fenwyn's: $command" >&2; return 1; }
    shown=$(awk '/^It prints/ { on = 1; next } on && /^  / { sub(/^  /, ""); print; next } on && NF { exit }' "$readme")
    printed=$(env -i "${words[0]}" "${words[1]}" "$root/usr/bin/fenwyn" "${words[@]:3}" 2>&1 | sed 's/ $//')
    [ "$printed" = "$shown" ] ||
        { echo "the README shows:"$'\n'"$shown"$'\n'"the command prints:"$'\n'"$printed" >&2; return 1; }
}

check_deb() {
    local deb=$1 contents report
    check "$(basename "$deb") depends on libqt6core6" \
        grep -q libqt6core6 <<<"$(dpkg-deb --field "$deb" Depends)"
    check "package name is fenwyn" test "$(dpkg-deb --field "$deb" Package)" = fenwyn
    contents=$(dpkg-deb --contents "$deb")
    check ".deb holds the tool" grep -q './usr/bin/fenwyn$' <<<"$contents"
    check ".deb holds the man page" grep -q './usr/share/man/man1/fenwyn.1.gz$' <<<"$contents"
    check ".deb holds the copyright and changelog" \
        test "$(grep -cE "\./$docdir/(copyright|changelog.gz)$" <<<"$contents")" = 2
    check ".deb holds the readme and the sample installation" \
        test "$(grep -cE "\./$docdir/(README|examples/vs9/VC/vcpackages/WCE.VCPlatform.config)$" \
            <<<"$contents")" = 2
    check ".deb holds the lintian override" \
        grep -q './usr/share/lintian/overrides/fenwyn$' <<<"$contents"
    check ".deb's files are root's" test -z "$(grep -v ' root/root ' <<<"$contents")"
    check_deb_sample "$deb"
    # Debian's own checker: any error or warning fails the package, and so does any
    # hardening tag, even at the pedantic level.
    check "lintian finds no error or warning" lintian --fail-on error,warning "$deb"
    report=$(lintian -I --pedantic "$deb" || true)
    [ -z "$report" ] || echo "$report"
    check "lintian -I --pedantic reports no hardening tag" \
        test -z "$(grep -E '(^|[: ])hardening-' <<<"$report")"
    check "docs/building.md names the .deb's dependencies as it states them" \
        grep -qF "\`$(dpkg-deb --field "$deb" Depends)\`" "$FENWYN_ROOT/docs/building.md"
    echo "   Depends: $(dpkg-deb --field "$deb" Depends)"
}

# The .deb under its Debian name in packages/, with its SHA-256 sum.
publish_deb() {
    local deb=$1 name
    name="fenwyn_$(dpkg-deb --field "$deb" Version)_$(dpkg-deb --field "$deb" Architecture).deb"
    rm -rf "$packages"
    mkdir -p "$packages"
    mv "$deb" "$packages/$name"
    (cd "$packages" && sha256sum -- * >SHA256SUMS)
    echo "The Debian package is in $packages:"
    (cd "$packages" && cat SHA256SUMS)
}

main() {
    local package_only='' build="$FENWYN_ROOT/build-package"
    case "${1:-}" in
    "") ;;
    --package-only) package_only=yes ;;
    *)
        echo "usage: bash scripts/package.sh [--package-only]" >&2
        exit 2
        ;;
    esac
    if [ -n "$package_only" ]; then
        install_packages "${FENWYN_PACKAGES[@]}" dpkg-dev file
    else
        install_packages "${FENWYN_PACKAGES[@]}" dpkg-dev file lintian
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    package_build "$build"
    [ -n "$package_only" ] || check_installed "$build"
    make_deb "$build" "$work/fenwyn.deb"
    [ -n "$package_only" ] || check_deb "$work/fenwyn.deb"
    publish_deb "$work/fenwyn.deb"
}

main "$@"
