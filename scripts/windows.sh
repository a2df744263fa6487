#!/usr/bin/env bash
# Builds fenwyn.exe for 64-bit Windows with MinGW-w64 against a static QtCore that it
# cross-builds from Debian's own qt6-base source package, runs the whole test suite
# under Wine, and makes the Windows package (fenwyn-<version>-win64.zip).
#
# What it builds of Qt and GoogleTest is kept in FENWYN_WINDOWS_CACHE (default
# ~/.cache/fenwyn-windows), keyed on the package versions and the configure flags, so
# that a second run builds none of it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    binutils-mingw-w64-x86-64 wine wine64 ninja-build cmake dpkg-dev qt6-base-dev
    libgtest-dev)
cache_root=${FENWYN_WINDOWS_CACHE:-${HOME:-/var/tmp}/.cache/fenwyn-windows}
cache= # $cache_root/<key>, once the key is known
build="$FENWYN_ROOT/build-windows"
toolchain_source="$FENWYN_ROOT/cmake/mingw-w64-x86_64.cmake"

say() { echo "== $*"; }

# apt-get source needs a deb-src entry. Where the machine has none, one is made from the
# binary entries it has: the same URIs, suites, components and keys.
has_source_entries() {
    local lists=() stanzas=()
    shopt -s nullglob
    lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    stanzas=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    { [ "${#lists[@]}" -gt 0 ] && grep -qsE '^[[:space:]]*deb-src[[:space:]]' "${lists[@]}"; } ||
        { [ "${#stanzas[@]}" -gt 0 ] && grep -qsiE '^Types:.*deb-src' "${stanzas[@]}"; }
}

derived_source_entries() {
    local file
    shopt -s nullglob
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file"
    done >"$1.list"
    for file in /etc/apt/sources.list.d/*.sources; do
        # One stanza per paragraph; only those whose Types hold deb, made deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             { if ($0 ~ /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/) {
                   sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print } }' "$file"
    done >"$1.sources"
    shopt -u nullglob
}

ensure_source_entries() {
    has_source_entries && return 0
    local base=/etc/apt/sources.list.d/fenwyn-deb-src
    if [ "$(id -u)" -ne 0 ]; then
        local proposal
        proposal=$(mktemp -d)
        derived_source_entries "$proposal/fenwyn-deb-src"
        echo "apt has no deb-src entry. As root, add these to /etc/apt/sources.list.d/" >&2
        echo "(made from your deb entries), run apt-get update, then run this again:" >&2
        cat "$proposal"/* >&2
        rm -rf "$proposal"
        exit 1
    fi
    derived_source_entries "$base"
    [ -s "$base.list" ] || rm -f "$base.list"
    [ -s "$base.sources" ] || rm -f "$base.sources"
    echo "apt had no deb-src entry: added $base.* from the deb entries configured" >&2
    apt-get update -q
}

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

QT_FEATURES_OFF=(gui widgets network sql testlib dbus concurrent xml printsupport zstd icu
    system_zlib system_pcre2 system_doubleconversion)
qt_configure_flags() {
    local feature
    echo -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF \
        -DQT_BUILD_TESTS=OFF -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    for feature in "${QT_FEATURES_OFF[@]}"; do echo "-DFEATURE_$feature=OFF"; done
}

# The cache key: what the build of Qt and GoogleTest depends on.
cache_key() {
    {
        installed_version qt6-base-dev
        installed_version g++-mingw-w64-x86-64-posix
        installed_version libgtest-dev
        qt_configure_flags
        cat "$toolchain_source"
    } | sha256sum | cut -c1-16
}

build_qt() {
    local prefix=$1 work
    ensure_source_entries
    work=$(mktemp -d)
    if id _apt >/dev/null 2>&1; then
        chown _apt "$work" # apt downloads as this user where it can
    fi
    say "QtCore $(installed_version qt6-base-dev) for Windows, into $prefix"
    (cd "$work" && apt-get source -q --download-only "qt6-base=$(installed_version qt6-base-dev)" &&
        dpkg-source -x --no-check qt6-base_*.dsc source >/dev/null 2>&1)
    # shellcheck disable=SC2046
    cmake -S "$work/source" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        $(qt_configure_flags) >"$work/configure.log" 2>&1 ||
        { tail -n 40 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; exit 1; }
    cmake --install "$work/build" >/dev/null
    # What the Windows package must ship beside a QtCore linked into it.
    mkdir -p "$prefix/licenses"
    cp "$work/source/LICENSES/LGPL-3.0-only.txt" "$work/source/LICENSES/GPL-3.0-only.txt" \
        "$prefix/licenses/"
    cp "$work/source/debian/copyright" "$prefix/licenses/qt6-base-copyright.txt"
    {
        echo "Debian source package qt6-base $(installed_version qt6-base-dev), configured with:"
        qt_configure_flags
    } >"$prefix/licenses/SOURCE.txt"
    rm -rf "$work"
}

build_gtest() {
    local prefix=$1
    say "GoogleTest for Windows, into $prefix"
    cmake -S /usr/src/googletest -B "$prefix.build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$prefix.build" --parallel "$(nproc)" >/dev/null
    cmake --install "$prefix.build" >/dev/null
    rm -rf "$prefix.build"
}

# Builds into $cache/NAME with BUILDER unless a complete build is there already.
cached_build() {
    local name=$1 builder=$2
    if [ -f "$cache/$name/.complete" ]; then
        say "$name for Windows from the cache ($cache/$name)"
        return 0
    fi
    rm -rf "${cache:?}/$name"
    "$builder" "$cache/$name"
    touch "$cache/$name/.complete"
}

prepare_dependencies() {
    install_packages "${WINDOWS_PACKAGES[@]}"
    cache="$cache_root/$(cache_key)"
    mkdir -p "$cache"
    cp "$toolchain_source" "$cache/toolchain.cmake"
    cached_build qt build_qt
    cached_build gtest build_gtest
}

# Wine runs the tests. Its prefix is kept beside the cache (making one takes seconds),
# and its server is started first and kept up: every Windows process would otherwise
# wait for one, and gtest_discover_tests runs the test programs while they are built.
start_wine() {
    export WINEPREFIX="$cache_root/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko to install
    mkdir -p "$WINEPREFIX"
    trap stop_wine EXIT
    stop_wine # a server left by a run that was cut short would make this start fail
    wineserver --persistent || { echo "could not start a Wine server for $WINEPREFIX" >&2; exit 1; }
    wine wineboot --init >/dev/null 2>&1
}

stop_wine() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# The exe must need nothing but Windows' own DLLs: each one it imports is an API set
# (api-ms-win-*, which Windows' loader resolves itself) or a DLL that Windows (here Wine)
# ships in system32.
check_imports() {
    local exe=$1 dll found=0
    while read -r dll; do
        found=1
        case "$dll" in api-ms-win-*.dll) continue ;; esac
        if [ -z "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
            echo "$exe needs $dll, which is not a Windows DLL" >&2
            exit 1
        fi
        case "$dll" in lib*.dll | Qt*.dll)
            echo "$exe needs $dll: it is not linked statically" >&2
            exit 1
            ;;
        esac
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ "$found" = 1 ] || { echo "no imports read from $exe" >&2; exit 1; }
    echo "ok: $(basename "$exe") imports only Windows DLLs"
}

build_fenwyn_exe() {
    say "fenwyn.exe and its tests, in $build"
    cmake -S "$FENWYN_ROOT" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DGTest_DIR="$cache/gtest/lib/cmake/GTest" -DFENWYN_QT_VERSION=6 \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$FENWYN_ROOT/scripts/wine-run.sh" \
        -DFENWYN_QT_LICENSE_DIR="$cache/qt/licenses" -DFENWYN_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)"
}

# cmd reads a batch file in the console's code page, and in a double-byte one (932, as on
# a Japanese Windows) a byte 0x80-0xFF may take the next byte as the second half of a
# character. The tests that run scripts with cmd.exe run again with Wine in code page 932,
# which it takes from a Japanese locale; the locale is generated where it is missing.
run_cmd_tests_in_code_page_932() {
    local locale=ja_JP.UTF-8 test
    if ! locale -a 2>/dev/null | grep -qx 'ja_JP.utf8'; then
        install_packages locales
        if [ "$(id -u)" -ne 0 ]; then
            echo "The locale $locale is missing. As root: localedef -i ja_JP -c -f UTF-8 $locale" >&2
            exit 1
        fi
        localedef -i ja_JP -c -f UTF-8 "$locale"
    fi
    if [ "$(LC_ALL=$locale wine cmd /c echo %WINEUSERLOCALE% 2>/dev/null | tr -d '\r')" != ja-JP ]; then
        echo "Wine does not take the locale $locale" >&2
        exit 1
    fi
    say "the cmd.exe tests again, with Wine in code page 932 ($locale)"
    for test in end_to_end_test hostile_input_test; do
        LC_ALL=$locale "$FENWYN_ROOT/scripts/wine-run.sh" "$build/tests/$test.exe" --gtest_filter='*Cmd*'
    done
}

# The zip as a user gets it: unpacked, its fenwyn.exe lists the sample's SDKs.
check_package() {
    local work zip listing
    work=$(mktemp -d)
    (cd "$build" && cpack -B "$work" >/dev/null)
    zip=$(ls "$work"/fenwyn-*-win64.zip)
    (cd "$work" && cmake -E tar xf "$zip")
    local top
    top="$work/$(basename "$zip" .zip)"
    for file in fenwyn.exe README.md LICENSE QtCore-NOTICE.txt qt-licenses/LGPL-3.0-only.txt; do
        [ -s "$top/$file" ] || { echo "$(basename "$zip") lacks $file" >&2; exit 1; }
    done
    listing=$(cd "$FENWYN_ROOT/examples" &&
        env 'VCInstallDir=vs9\VC\' 'VSInstallDir=vs9\' "$FENWYN_ROOT/scripts/wine-run.sh" "$top/fenwyn.exe" -list 2>&1)
    if ! grep -qx $'SDK Name: "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)" \r' <<<"$listing"; then
        echo "fenwyn.exe from $(basename "$zip") does not list the sample's SDKs:" >&2
        echo "$listing" >&2
        exit 1
    fi
    mkdir -p "$build/packages"
    cp "$zip" "$build/packages/"
    echo "ok: $(basename "$zip") holds a working fenwyn.exe, README, LICENSE and Qt's licences"
    rm -rf "$work"
}

prepare_dependencies
[ "${1:-}" = --dependencies-only ] && exit 0
start_wine
build_fenwyn_exe
check_imports "$build/fenwyn.exe"
say "the whole test suite under Wine"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
run_cmd_tests_in_code_page_932
check_package
