#!/usr/bin/env bash
# For the QtCore 6 and QtCore 5 builds (made by test.sh): installs into a temporary
# prefix and runs the installed tool on the sample installation, then makes the
# .tar.gz and .deb packages and checks what they hold and depend on, and that lintian
# finds nothing in the .deb.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${FENWYN_PACKAGES[@]}" "${FENWYN_QT5_PACKAGES[@]}" dpkg-dev file lintian

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; exit 1; fi
}

for qt in 6 5; do
    build=$(build_dir "$qt")
    build_fenwyn "$qt" fenwyn fenwyn_documents >/dev/null
    prefix="$work/prefix-qt$qt"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    check "Qt $qt: man page installed" test -s "$prefix/share/man/man1/fenwyn.1.gz"
    listing=$(cd "$FENWYN_ROOT/examples" && env -i 'VCInstallDir=vs9\VC\' 'VSInstallDir=vs9\' \
        "$prefix/bin/fenwyn" -list 2>&1)
    check "Qt $qt: installed fenwyn lists the sample SDKs" \
        grep -qx 'SDK Name: "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)" ' <<<"$listing"

    (cd "$build" && cpack -B "$work/packages-qt$qt" >/dev/null)
    deb=$(ls "$work/packages-qt$qt"/fenwyn_*.deb)
    tgz=$(ls "$work/packages-qt$qt"/fenwyn-*.tar.gz)
    corelib=libqt6core6
    [ "$qt" = 5 ] && corelib=libqt5core5a
    check "Qt $qt: $(basename "$deb") depends on $corelib" \
        grep -q "$corelib" <<<"$(dpkg-deb --field "$deb" Depends)"
    check "Qt $qt: package name is fenwyn" test "$(dpkg-deb --field "$deb" Package)" = fenwyn
    contents=$(dpkg-deb --contents "$deb")
    check "Qt $qt: .deb holds the tool" grep -q './usr/bin/fenwyn$' <<<"$contents"
    check "Qt $qt: .deb holds the man page" grep -q './usr/share/man/man1/fenwyn.1.gz$' <<<"$contents"
    check "Qt $qt: .deb holds the copyright and changelog" \
        test "$(grep -cE './usr/share/doc/fenwyn/(copyright|changelog.gz)$' <<<"$contents")" = 2
    # Debian's own checker: any error or warning fails the package.
    check "Qt $qt: lintian finds nothing" lintian --fail-on error,warning "$deb"
    echo "   Depends: $(dpkg-deb --field "$deb" Depends)"
    check "Qt $qt: $(basename "$tgz") holds the tool and its man page" \
        test "$(tar -tzf "$tgz" | grep -cE '/bin/fenwyn$|/share/man/man1/fenwyn.1.gz$')" = 2
done
