#!/usr/bin/env bash
# Builds Fenwyn as Debian builds its packages (dpkg-buildflags: fortified functions,
# stack protector, full RELRO, immediate binding, PIE), against QtCore 6 and QtCore 5;
# installs each build into a temporary prefix and runs the installed tool on the
# sample installation; then makes the .deb of the QtCore 6 build, checks what it holds
# and depends on and that lintian finds nothing in it, and leaves it with its SHA-256
# sum in packages/ at the top of the clone.
#
# One .deb is shipped: the QtCore 6 build, for Debian 12 and releases after it. A
# QtCore 5 build made here would need Debian 12's C library all the same, so it would
# serve no release the QtCore 6 one does not; the QtCore 5 build is kept for the tests.
#
# The .deb is the same bytes for the same commit: its files carry the commit's time
# (see source_date_epoch in setup.sh) and dpkg-deb builds it from the staged tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}" dpkg-dev file lintian

packages="$FENWYN_ROOT/packages"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; exit 1; fi
}

# Debian's flags, with every hardening feature. dpkg-buildflags maps the directory it
# runs in out of what the compiler writes, so it runs at the top of the clone.
package_build() {
    local qt=$1 build="$FENWYN_ROOT/build-package-qt$1"
    (
        cd "$FENWYN_ROOT"
        eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
        cmake -S "$FENWYN_ROOT" -B "$build" -DFENWYN_QT_VERSION="$qt" -DFENWYN_BUILD_TESTS=OFF \
            -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
            -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
        cmake --build "$build" --parallel "$(nproc)" >/dev/null
    )
    echo "$build"
}

check_installed() {
    local qt=$1 build=$2 prefix="$work/prefix-qt$1" listing
    cmake --install "$build" --prefix "$prefix" >/dev/null
    check "Qt $qt: man page installed" test -s "$prefix/share/man/man1/fenwyn.1.gz"
    listing=$(cd "$FENWYN_ROOT/examples" && env -i 'VCInstallDir=vs9\VC\' 'VSInstallDir=vs9\' \
        "$prefix/bin/fenwyn" -list 2>&1)
    check "Qt $qt: installed fenwyn lists the sample SDKs" \
        grep -qx 'SDK Name: "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)" ' <<<"$listing"
}

# cpack gives the control data (the dependencies come from what the binary links); the
# .deb is then built again from its tree, every file with the commit's time and fixed
# permission bits, owned by root.
make_deb() {
    local build=$1 deb=$2 tree="$work/tree" epoch
    epoch=$(source_date_epoch)
    (cd "$build" && cpack -G DEB -B "$work/cpack" >/dev/null)
    dpkg-deb -R "$work/cpack"/fenwyn_*.deb "$tree"
    # As Debian's own packages are stripped: no compiler notes either.
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$tree/usr/bin/fenwyn"
    (cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
    find "$tree" -type d -exec chmod 755 {} +
    find "$tree" -type f -exec chmod 644 {} +
    chmod 755 "$tree/usr/bin/fenwyn"
    find "$tree" -exec touch -h -d "@$epoch" {} +
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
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
        test "$(grep -cE './usr/share/doc/fenwyn/(copyright|changelog.gz)$' <<<"$contents")" = 2
    check ".deb's files are root's" test -z "$(grep -v ' root/root ' <<<"$contents")"
    # Debian's own checker: any error or warning fails the package, and so does any
    # hardening tag, even at the pedantic level.
    check "lintian finds no error or warning" lintian --fail-on error,warning "$deb"
    report=$(lintian -I --pedantic "$deb" || true)
    [ -z "$report" ] || echo "$report"
    check "lintian -I --pedantic reports no hardening tag" \
        test -z "$(grep -E '(^|[: ])hardening-' <<<"$report")"
    echo "   Depends: $(dpkg-deb --field "$deb" Depends)"
}

for qt in 6 5; do
    build=$(package_build "$qt")
    check_installed "$qt" "$build"
done

deb="$work/fenwyn.deb"
make_deb "$FENWYN_ROOT/build-package-qt6" "$deb"
name="fenwyn_$(dpkg-deb --field "$deb" Version)_$(dpkg-deb --field "$deb" Architecture).deb"
check_deb "$deb"

rm -rf "$packages"
mkdir -p "$packages"
mv "$deb" "$packages/$name"
(cd "$packages" && sha256sum -- * >SHA256SUMS)
echo "The Debian package is in $packages:"
(cd "$packages" && cat SHA256SUMS)
