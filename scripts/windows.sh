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
cache=${FENWYN_WINDOWS_CACHE:-$HOME/.cache/fenwyn-windows}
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
        echo "apt has no deb-src entry: add one (as root) for the suites of your deb entries," >&2
        echo "then run this again." >&2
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
    work=$(mktemp -d)
    say "QtCore $(installed_version qt6-base-dev) for Windows, into $prefix"
    (cd "$work" && apt-get source -q --download-only "qt6-base=$(installed_version qt6-base-dev)" &&
        dpkg-source -x --no-check qt6-base_*.dsc source >/dev/null)
    # shellcheck disable=SC2046
    cmake -S "$work/source" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$cache/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        $(qt_configure_flags) >"$work/configure.log" 2>&1 ||
        { tail -n 40 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; exit 1; }
    cmake --install "$work/build" >/dev/null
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

prepare_dependencies() {
    install_packages "${WINDOWS_PACKAGES[@]}"
    local key
    key=$(cache_key)
    cache="$cache/$key"
    mkdir -p "$cache"
    cp "$toolchain_source" "$cache/toolchain.cmake"
    if [ ! -f "$cache/qt/.complete" ]; then
        ensure_source_entries
        rm -rf "$cache/qt"
        build_qt "$cache/qt"
        touch "$cache/qt/.complete"
    else
        say "QtCore for Windows from the cache ($cache/qt)"
    fi
    if [ ! -f "$cache/gtest/.complete" ]; then
        rm -rf "$cache/gtest"
        build_gtest "$cache/gtest"
        touch "$cache/gtest/.complete"
    fi
}

prepare_dependencies
if [ "${1:-}" = --dependencies-only ]; then exit 0; fi
