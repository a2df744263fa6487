#!/usr/bin/env bash
# Builds a 32-bit fenwyn.exe (for Windows XP SP3 and Vista SP2 to 11, 32- and 64-bit)
# with MinGW-w64 against a static QtCore 5.15 that it cross-builds from Debian's own
# qtbase-opensource-src source package, checks that it needs nothing newer than
# Windows 7 has and, with the functions it resolves at run time, nothing newer than XP,
# runs the whole test suite under 32-bit Wine set to Windows 7, then to XP (once as it
# is, once with every XP fallback taken) and to Vista, and makes the Windows packages in
# build-windows/packages/ (fenwyn-<version>-win32.zip, the source archive, SHA256SUMS).
#
#   bash scripts/windows.sh                     all of it
#   bash scripts/windows.sh --package-only      the exe and the packages, the same bytes,
#                                               and the checks that need no Wine; no test
#   bash scripts/windows.sh --dependencies-only QtCore and GoogleTest into the cache
#
# What it builds of Qt and GoogleTest is kept in FENWYN_WINDOWS_CACHE (default
# ~/.cache/fenwyn-windows), keyed on the package versions and the configure flags, so
# that a second run builds none of it. Each stage says how long it took, and a table of
# them ends the run.
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# shellcheck source=scripts/utf8-locale.sh
source "$(dirname "${BASH_SOURCE[0]}")/utf8-locale.sh"

WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
    mingw-w64-i686-dev ninja-build make cmake dpkg-dev qtbase5-dev libgtest-dev)
WINE_PACKAGES=(wine wine32:i386)
cache_root=${FENWYN_WINDOWS_CACHE:-${HOME:-/var/tmp}/.cache/fenwyn-windows}
cache= # $cache_root/<key>, once the key is known
build="$FENWYN_ROOT/build-windows"
fallback_build="$FENWYN_ROOT/build-windows-xp-fallbacks" # the tests with every XP fallback
toolchain="$FENWYN_ROOT/cmake/mingw-w64-i686.cmake"
MINGW=i686-w64-mingw32
fenwyn_version=$(project_version)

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

# wine32 is an i386 package: apt needs that architecture before it can install it.
ensure_i386_architecture() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "32-bit Wine needs Debian's i386 architecture. As root, run:" >&2
        echo "  dpkg --add-architecture i386 && apt-get update" >&2
        echo "  apt-get install wine wine32:i386" >&2
        exit 1
    fi
    echo "Adding the i386 architecture, for 32-bit Wine" >&2
    dpkg --add-architecture i386
    apt-get update -q
}

# Only QtCore: no other module, no plugins, Qt's own zlib and PCRE2, no ICU.
#
# -prefix is the directory QtCore takes as its own installation, and every exe linked
# with it holds it: it is fixed here, so that no directory of the building machine is, and
# QtCore is installed elsewhere with -extprefix. A static QtCore is not relocatable, so
# QLibraryInfo returns this prefix as it is; it loads no plugins, and reads a qt.conf only
# from a resource the exe does not have, or beside the exe once a QCoreApplication exists,
# which the tool never makes. What fenwyn.exe does read there is Qt's logging rules,
# <prefix>/qtlogging.ini, when it first uses a logging category (reading a configuration):
# the prefix is in a directory where only an administrator can make one.
QT_CONFIGURE_FLAGS=(-prefix C:/Windows/fenwyn-qtcore -opensource -confirm-license -static
    -release -xplatform win32-g++ -nomake examples -nomake tests -no-pch -no-gui
    -no-widgets -no-dbus -no-opengl -no-openssl -no-icu -no-zstd -qt-zlib -qt-pcre
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-testlib
    -no-feature-concurrent)

# QtCore names some of its source files in what it compiles (__FILE__, in its messages
# and assertions), as the compiler sees them: in the temporary directory <WORK> that holds
# the source (source/) and the build (build/). The compiler writes them relative to it.
QT_PATH_MAP_FLAGS=('QMAKE_CFLAGS+=-ffile-prefix-map=<WORK>/='
    'QMAKE_CXXFLAGS+=-ffile-prefix-map=<WORK>/=')

# The cache key: what the build of Qt and GoogleTest depends on.
cache_key() {
    {
        installed_version qtbase5-dev
        installed_version g++-mingw-w64-i686-posix
        installed_version mingw-w64-i686-dev
        installed_version libgtest-dev
        echo "${QT_CONFIGURE_FLAGS[@]}"
        echo "${QT_PATH_MAP_FLAGS[@]}"
        cat "$toolchain"
    } | sha256sum | cut -c1-16
}

# Qt's win32-g++ platform names the tools as CROSS_COMPILE followed by gcc, g++, ar, ...;
# these links give it the posix-threads compilers whatever the system's default is.
make_cross_tool_links() {
    local directory=$1 tool
    mkdir -p "$directory"
    for tool in gcc g++; do ln -sf "/usr/bin/$MINGW-$tool-posix" "$directory/$MINGW-$tool"; done
    for tool in ar ranlib windres strip objcopy objdump nm ld dlltool; do
        ln -sf "/usr/bin/$MINGW-$tool" "$directory/$MINGW-$tool"
    done
}

build_qt() {
    local prefix=$1 work version
    version=$(installed_version qtbase5-dev)
    ensure_source_entries
    work=$(mktemp -d)
    if id _apt >/dev/null 2>&1; then
        chown _apt "$work" # apt downloads as this user where it can
    fi
    say "QtCore $version for 32-bit Windows, into $prefix"
    (cd "$work" && apt-get source -q --download-only "qtbase-opensource-src=$version" &&
        dpkg-source -x --no-check qtbase-opensource-src_*.dsc source >/dev/null 2>&1)
    make_cross_tool_links "$work/tools"
    mkdir -p "$work/build"
    (cd "$work/build" && "$work/source/configure" -extprefix "$prefix" "${QT_CONFIGURE_FLAGS[@]}" \
        -device-option "CROSS_COMPILE=$work/tools/$MINGW-" "${QT_PATH_MAP_FLAGS[@]//<WORK>/$work}" \
        >"$work/configure.log" 2>&1) ||
        { tail -n 40 "$work/configure.log"; exit 1; }
    make -C "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log"; exit 1; }
    make -C "$work/build" install >"$work/install.log" 2>&1 ||
        { tail -n 40 "$work/install.log"; exit 1; }
    # What the Windows package must ship beside a QtCore linked into it.
    mkdir -p "$prefix/licenses"
    cp "$work/source/LICENSE.LGPL3" "$prefix/licenses/QtCore-LGPL-3.0.txt"
    cp "$work/source/LICENSE.GPL3" "$prefix/licenses/QtCore-GPL-3.0.txt"
    cp "$work/source/debian/copyright" "$prefix/licenses/qtbase-opensource-src-copyright.txt"
    rm -rf "$work"
}

build_gtest() {
    local prefix=$1
    say "GoogleTest for Windows, into $prefix"
    cmake -S /usr/src/googletest -B "$prefix.build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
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
    cached_build qt build_qt
    cached_build gtest build_gtest
}

# One run at a time for each cache root: a second run waits for the first, so that
# neither removes or rebuilds a cache entry the other is using, nor shares its Wine
# prefix. The lock is held until this script ends; no Wine process gets its descriptor,
# so a Wine server left running cannot keep it held. While it waits, a run names the
# holder (its process and the clone it runs in) at once, again when another takes over
# (looked for each minute) and every ten minutes; it gives up after
# FENWYN_WINDOWS_LOCK_WAIT seconds (default two hours: room for a run that builds QtCore
# and for the runs queued before it).
lock_cache_root() {
    local started=$SECONDS next_report=0 holder shown='' bound=${FENWYN_WINDOWS_LOCK_WAIT:-7200}
    mkdir -p "$cache_root"
    exec {cache_lock}>>"$cache_root/.lock"
    until flock --nonblock "$cache_lock"; do
        holder=$(cache_lock_holder)
        if [ "$holder" != "$shown" ] || [ $((SECONDS - started)) -ge "$next_report" ]; then
            echo "windows.sh: $cache_root is in use by $holder; waiting ($((SECONDS - started)) s so far, at most $bound s)" >&2
            shown=$holder
            next_report=$((SECONDS - started + 600))
        fi
        if [ $((SECONDS - started)) -ge "$bound" ]; then
            echo "windows.sh: gave up after $((SECONDS - started)) s; $cache_root is still in use by $holder" >&2
            exit 1
        fi
        # A minute at a time, the short look for the holder between: a run that waits
        # without looking would otherwise take the lock first each time it is let go.
        flock --wait 60 "$cache_lock" && break
    done
    printf '%s %s\n' "$$" "$FENWYN_ROOT" >"$cache_root/.lock-holder"
    [ -z "$shown" ] || echo "windows.sh: has $cache_root to itself now, after waiting $((SECONDS - started)) s" >&2
}

# Who holds the cache lock, as "process N (COMMAND) in CLONE": what the holding run wrote
# into .lock-holder once it had the lock, when that process still has the lock file open
# (the kernel's own record names the flock command that took the lock, which has ended).
# A run of an older windows.sh writes no note: then it is the other windows.sh that has
# the lock file open and is not waiting for it (no flock of its own running), in the
# directory it runs in.
cache_lock_holder() {
    local pid directory
    if read -r pid directory 2>/dev/null <"$cache_root/.lock-holder" && has_cache_lock_open "$pid"; then
        echo "process $pid ($(command_line "$pid")) in $directory"
        return 0
    fi
    for pid in $(runs_not_waiting); do
        echo "process $pid ($(command_line "$pid")) in $(readlink "/proc/$pid/cwd" 2>/dev/null || echo '?')"
        return 0
    done
    echo "a run whose process is not visible here"
}

has_cache_lock_open() {
    local descriptor
    for descriptor in "/proc/$1/fd/"*; do
        [ "$descriptor" -ef "$cache_root/.lock" ] && return 0
    done
    return 1
}

command_line() {
    { tr '\0' ' ' <"/proc/$1/cmdline"; } 2>/dev/null | sed 's/ $//'
}

# The windows.sh runs of others (not this run, nor a process it started) that have the
# lock file open and no flock child waiting.
runs_not_waiting() {
    local process pid waiting
    waiting=$(for process in /proc/[0-9]*; do
        [ "$(cat "$process/comm" 2>/dev/null)" = flock ] && parent_of "${process#/proc/}"
    done)
    for process in /proc/[0-9]*; do
        pid=${process#/proc/}
        case "$(command_line "$pid")" in *windows.sh*) ;; *) continue ;; esac
        grep -qx "$pid" <<<"$waiting" && continue
        descends_from_this_run "$pid" && continue
        has_cache_lock_open "$pid" && echo "$pid"
    done
}

parent_of() {
    awk '{ print $4 }' "/proc/$1/stat" 2>/dev/null
}

# Whether process PID is this run or one it started (a subshell shares its command line).
descends_from_this_run() {
    local pid=$1
    while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
        [ "$pid" = "$$" ] && return 0
        pid=$(parent_of "$pid")
    done
    return 1
}

# Wine keeps a server for each prefix in a directory named after the prefix's device
# and inode numbers, and the server works in it.
wine_server_running() {
    local name process device inode
    read -r device inode < <(stat -c '%d %i' "$WINEPREFIX")
    name=server-$(printf '%x-%x' "$device" "$inode")
    for process in /proc/[0-9]*; do
        case "$(cat "$process/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
        [ "$(basename "$(readlink "$process/cwd" 2>/dev/null)")" = "$name" ] && return 0
    done
    return 1
}

# Wine runs the tests, as 32-bit Windows 7. Its prefix is kept beside the cache (making
# one takes seconds), and its server is started first and kept up: every Windows process
# would otherwise wait for one, and gtest_discover_tests runs the test programs while
# they are built. A server already running for the prefix (someone working in it by
# hand) is used and left running; only a server this run started is ended.
wine_server_started=
start_wine() {
    ensure_i386_architecture
    install_packages "${WINE_PACKAGES[@]}"
    use_utf8_locale
    export WINEPREFIX="$cache_root/wine-prefix-win32" WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko to install
    mkdir -p "$WINEPREFIX"
    if wine_server_running; then
        echo "using the Wine server already running for $WINEPREFIX (it is left running)"
    else
        trap stop_wine EXIT
        wine_server_started=yes
        wineserver --persistent {cache_lock}>&- ||
            { echo "could not start a Wine server for $WINEPREFIX" >&2; exit 1; }
    fi
    wine wineboot --init >/dev/null 2>&1 {cache_lock}>&-
    check_wine_is_32_bit
    set_wine_windows_version win7
}

stop_wine() {
    [ -n "$wine_server_started" ] || return 0
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

check_wine_is_32_bit() {
    if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ] || [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
        echo "the Wine prefix $WINEPREFIX is not a 32-bit Windows" >&2
        exit 1
    fi
}

# The licence notices of everything linked into fenwyn.exe: QtCore's (from its build),
# the MinGW-w64 runtime's and winpthreads' (Debian's record of the mingw-w64 source),
# and GCC's for libgcc and libstdc++. As every text file in the package, with CR LF.
gather_licenses() {
    local licenses="$build/licenses" file
    rm -rf "$licenses"
    mkdir -p "$licenses"
    cp "$cache/qt/licenses/"* "$licenses/"
    cp /usr/share/doc/mingw-w64-i686-dev/copyright "$licenses/mingw-w64-runtime-and-winpthreads-copyright.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/gcc-libgcc-libstdc++-copyright.txt"
    for file in "$licenses"/*; do
        with_crlf "$file"
    done
    render_manual "$build/fenwyn-manual.txt"
}

with_crlf() {
    sed -i -e 's/\r$//' -e 's/$/\r/' "$1"
}

# The manual page as plain text, for a user without man: with the register zip set, its
# examples start with cmd and it names the files of the zip (scripts/check-docs.sh checks
# this rendering too).
render_manual() {
    install_packages groff-base bsdextrautils
    groff -man -Tascii -P-c -rzip=1 "$FENWYN_ROOT/docs/fenwyn.1" | col -bx >"$1"
    with_crlf "$1"
}

# cross_build DIRECTORY [CMAKE_ARGUMENT...] [-- TARGET...]: every cross build, configured
# with what that build adds and built (the targets named, or everything).
cross_build() {
    local directory=$1
    shift
    configure_and_build "$directory" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$cache/qt;$cache/gtest" \
        -DFENWYN_QT_VERSION=5 -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$FENWYN_ROOT/scripts/wine-run.sh" \
        -DFENWYN_BUILD_TESTS=ON "$@"
}

# build_fenwyn_exe [TARGET...]: the build that is packaged, configured the same way
# whatever is built of it (everything when no target is named). Only building the tests
# runs Wine: gtest_discover_tests lists each test program's tests once it is linked.
build_fenwyn_exe() {
    gather_licenses
    cross_build "$build" \
        -DFENWYN_LICENSE_DIR="$build/licenses" -DFENWYN_MANUAL_TEXT="$build/fenwyn-manual.txt" \
        -DFENWYN_QT_SOURCE="qtbase-opensource-src $(installed_version qtbase5-dev)" \
        -DFENWYN_QT_CONFIGURE_FLAGS="${QT_CONFIGURE_FLAGS[*]}" \
        -DFENWYN_QT_PATH_MAP_FLAGS="${QT_PATH_MAP_FLAGS[*]}" -- "$@"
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
    for test in script_text_and_cmd_test hostile_input_test; do
        LC_ALL=$locale "$FENWYN_ROOT/scripts/wine-run.sh" "$build/tests/$test.exe" --gtest_filter='*Cmd*'
    done
}

# The manifest (asInvoker, Windows Vista to 11) and the version resource are in the exe.
check_resources() {
    local exe=$1 resources text strings16 guid pair
    resources=$(mktemp)
    "$MINGW-objcopy" -O binary --only-section=.rsrc "$exe" "$resources"
    text=$(strings -a "$resources")
    strings16=$(strings -a -el "$resources")
    rm -f "$resources"
    grep -qF 'requestedExecutionLevel level="asInvoker"' <<<"$text" ||
        { echo "$(basename "$exe") has no manifest requesting asInvoker" >&2; exit 1; }
    for guid in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
        4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
        8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -qF "supportedOS Id=\"{$guid}\"" <<<"$text" ||
            { echo "$(basename "$exe")'s manifest lacks supportedOS $guid" >&2; exit 1; }
    done
    for pair in "ProductName=Fenwyn" "OriginalFilename=fenwyn.exe" "FileVersion=$fenwyn_version" \
        "ProductVersion=$fenwyn_version"; do
        grep -A1 -xF "${pair%%=*}" <<<"$strings16" | tail -n +2 | grep -qxF "${pair#*=}" ||
            { echo "$(basename "$exe")'s version resource lacks ${pair%%=*} ${pair#*=}" >&2; exit 1; }
    done
    echo "ok: $(basename "$exe") carries its manifest and version resource ($fenwyn_version)"
}

# Every line of a file for Windows users ends with CR LF.
check_crlf() {
    if grep -q $'[^\r]$\|^$' "$1"; then
        echo "$(basename "$1") has a line that does not end with CR LF" >&2
        exit 1
    fi
}

# Nothing in the exe tells when or where it was built: the PE header's link time is
# zero, and no directory of this machine is in it, as text or as UTF-16 (the runtime's
# assertions name their files in it): not this clone, the cache, the home directory, the
# temporary directories (QtCore is built in one), nor any absolute path in a directory at
# the top of this machine's file system.
check_build_independent() {
    local exe=$1 headers text directory found
    headers=$(TZ=UTC "$MINGW-objdump" -p "$exe")
    grep -qE '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$headers" ||
        { echo "$(basename "$exe") carries a link time" >&2; exit 1; }
    text=$(strings -a "$exe" && strings -a -el "$exe")
    for directory in "$FENWYN_ROOT" "$cache_root" "$(realpath -m "$cache_root")" "${HOME:-}" \
        "${TMPDIR:-/tmp}" /tmp; do
        [ "${#directory}" -gt 1 ] || continue
        if grep -qF -- "${directory%/}/" <<<"$text"; then
            echo "$(basename "$exe") names a directory of the machine it was built on (${directory%/}/)" >&2
            exit 1
        fi
    done
    found=$({ grep -oE "([^[:space:]]*/)?tmp\.[[:alnum:]]{10}/[^[:space:]]*" <<<"$text" || true
        grep -oE "(^|[^[:alnum:]_.~:-])/($(top_directories))/[^[:space:]]*" <<<"$text" |
            sed -E 's|^[^/]||' || true; } | sort -u | head -n 5)
    if [ -n "$found" ]; then
        echo "$(basename "$exe") holds paths of the machine it was built on:" >&2
        echo "$found" >&2
        exit 1
    fi
    echo "ok: $(basename "$exe") carries no link time and no directory of the machine it was built on"
}

# The directories at the top of this machine's file system, as an extended regular
# expression's alternatives.
top_directories() {
    # shellcheck disable=SC2016 # the $ is one of the characters sed escapes, not a variable
    find / -mindepth 1 -maxdepth 1 -xtype d -printf '%P\n' | sed 's/[]\\.+*?^$(){}|[]/\\&/g' | paste -sd'|'
}

# The folder the zip unpacks into, and so the first part of every name in it.
package_folder() {
    echo "fenwyn-$fenwyn_version-win32"
}

# A zip that is the same bytes for the same commit: the files below FOLDER in name order,
# each named with FOLDER/ in front, with the commit's time (as UTC, zip's times having no
# zone) and fixed permission bits, and nothing else of the machine (no owners, no extra
# time fields, no entries for directories).
make_zip() {
    local parent=$1 folder=$2 zip=$3
    install_packages zip
    stamp_package_tree "$parent/$folder" fenwyn.exe
    (cd "$parent" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -@ "$zip")
}

# Fenwyn's source as the commit has it, for whoever links fenwyn.exe again (QtCore's
# licence asks for that). git archive gives every entry the commit's time.
make_source_archive() {
    local archive=$1
    if ! is_git_clone; then
        echo "not a git clone: $(basename "$archive") is not made" >&2
        return 0
    fi
    git -C "$FENWYN_ROOT" archive --format=tar --prefix="fenwyn-$fenwyn_version/" HEAD | gzip -9n >"$archive"
}

# The zip, the source archive and their sums, in $build/packages: the zip made from what
# the build installs.
make_packages() {
    local work folder
    folder=$(package_folder)
    work=$(mktemp -d)
    cmake --install "$build" --prefix "$work/$folder" >/dev/null
    make_zip "$work" "$folder" "$work/$folder.zip"
    publish_packages "$work/$folder.zip"
    rm -rf "$work"
}

# The zip as a user gets it: every entry below one folder, fenwyn-<version>-win32/, which
# holds fenwyn.exe (a 32-bit console program that needs nothing newer than Windows 7, and
# with the functions it looks up at run time nothing newer than XP, carrying its
# resources and nothing of the machine it was built on), its readme, manual, licence,
# the licences of what it links and the sample installation; every file but the exe and
# the sample's is a .txt with CR LF line ends; README.txt lists what the folder holds.
check_package() {
    local work zip folder top file entries
    folder=$(package_folder)
    work=$(mktemp -d)
    zip=$(packaged_zip)
    entries=$(cmake -E tar tf "$zip")
    if grep -vq "^$folder/." <<<"$entries"; then
        echo "$(basename "$zip") holds entries outside $folder/:" >&2
        grep -v "^$folder/." <<<"$entries" | head -n 5 >&2
        exit 1
    fi
    mkdir "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$zip")
    if [ "$(ls -A "$work/unpacked")" != "$folder" ]; then
        echo "$(basename "$zip") does not unpack into the one folder $folder" >&2
        exit 1
    fi
    top="$work/unpacked/$folder"
    for file in fenwyn.exe README.txt LICENSE.txt fenwyn-manual.txt QtCore-NOTICE.txt \
        licenses/QtCore-LGPL-3.0.txt licenses/QtCore-GPL-3.0.txt \
        licenses/qtbase-opensource-src-copyright.txt \
        licenses/mingw-w64-runtime-and-winpthreads-copyright.txt \
        licenses/gcc-libgcc-libstdc++-copyright.txt \
        examples/vs9/VC/vcpackages/WCE.VCPlatform.config; do
        [ -s "$top/$file" ] || { echo "$(basename "$zip") lacks $folder/$file" >&2; exit 1; }
    done
    while IFS= read -r file; do
        case "$file" in ./fenwyn.exe | ./examples/*) continue ;; esac
        case "$file" in *.txt) ;; *) echo "$(basename "$zip") holds $file, not a .txt" >&2; exit 1 ;; esac
        check_crlf "$top/$file"
    done < <(cd "$top" && find . -type f)
    check_readme_lists "$top"
    grep -qF "qtbase-opensource-src $(installed_version qtbase5-dev)" "$top/QtCore-NOTICE.txt" ||
        { echo "QtCore-NOTICE.txt does not name the source QtCore was built from" >&2; exit 1; }
    grep -qF "fenwyn-$fenwyn_version-src.tar.gz" "$top/QtCore-NOTICE.txt" ||
        { echo "QtCore-NOTICE.txt does not name the source archive" >&2; exit 1; }
    check_no_symbol_table "$top/fenwyn.exe"
    bash "$FENWYN_ROOT/scripts/check-windows7-imports.sh" "$top/fenwyn.exe"
    bash "$FENWYN_ROOT/scripts/check-windowsxp-imports.sh" "$top/fenwyn.exe"
    check_resources "$top/fenwyn.exe"
    check_build_independent "$top/fenwyn.exe"
    echo "ok: $(basename "$zip") unpacks into $folder/: fenwyn.exe, its readme, manual, LICENSE.txt and the licences of what it links"
    rm -rf "$work"
}

# README.txt's list of what the zip holds ("  NAME   what it is" after "One folder")
# names each entry at the top of the folder, and nothing else.
check_readme_lists() {
    local top=$1 listed held
    listed=$(tr -d '\r' <"$top/README.txt" |
        awk '/^One folder/ { on = 1; next } on && /^  [^ ]/ { print $1; next } on && /^[^ ]/ { exit }' |
        LC_ALL=C sort)
    held=$(find "$top" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
    if [ "$listed" != "$held" ]; then
        echo "README.txt lists what the zip holds as:"$'\n'"$listed"$'\n'"but the zip's folder holds:"$'\n'"$held" >&2
        exit 1
    fi
    echo "ok: README.txt lists each entry of the zip's folder: $(paste -sd' ' <<<"$held")"
}

# README.txt's example on the sample installation the zip ships ("  cd /d C:\fenwyn" and
# the lines after it), run as a batch file by Wine's cmd with the zip unpacked into C:\
# and its folder renamed to C:\fenwyn, as README.txt says: it prints the listing
# README.txt shows after "It prints". C:\fenwyn is this run's (the cache lock is held)
# and is removed afterwards.
check_readme_example() {
    local drive_c="$WINEPREFIX/drive_c" readme shown printed
    rm -rf "${drive_c:?}/fenwyn" "$drive_c/fenwyn-readme-example.bat"
    (cd "$drive_c" && cmake -E tar xf "$(packaged_zip)" && mv "$(package_folder)" fenwyn)
    readme=$(tr -d '\r' <"$drive_c/fenwyn/README.txt")
    { echo '@echo off'
        awk '/^  cd \/d C:\\fenwyn$/ { on = 1 } on && /^  / { sub(/^  /, ""); print; next } on { exit }' <<<"$readme"
    } | sed 's/$/\r/' >"$drive_c/fenwyn-readme-example.bat"
    shown=$(awk '/^It prints/ { on = 1; next } on && /^  / { sub(/^  /, ""); print; next } on && NF { exit }' <<<"$readme")
    printed=$("$FENWYN_ROOT/scripts/wine-run.sh" cmd /c 'C:\fenwyn-readme-example.bat' 2>&1 | tr -d '\r' | sed 's/ $//')
    rm -rf "$drive_c/fenwyn" "$drive_c/fenwyn-readme-example.bat"
    if [ -z "$shown" ] || [ "$printed" != "$shown" ]; then
        echo "README.txt's example shows:"$'\n'"$shown"$'\n'"Wine's cmd printed:"$'\n'"$printed" >&2
        exit 1
    fi
    printf '%s\n' "ok: README.txt's example, run by Wine's cmd in C:\fenwyn, lists the sample's SDKs as README.txt shows"
}

# What the zip ships has no COFF symbol table, which no loader reads: the file header
# (after the "PE\0\0" that the DOS header's e_lfanew, at 0x3C, points to) names none,
# its PointerToSymbolTable and NumberOfSymbols (8 and 12 bytes into it) being zero.
check_no_symbol_table() {
    local exe=$1 header pointer count
    header=$(od -An -t u4 -j 60 -N 4 "$exe")
    read -r pointer count < <(od -An -t u4 -j $((header + 4 + 8)) -N 8 "$exe")
    if [ "$pointer" -ne 0 ] || [ "$count" -ne 0 ]; then
        echo "$(basename "$exe") carries a symbol table of $count entries at $pointer" >&2
        exit 1
    fi
    echo "ok: $(basename "$exe") carries no symbol table ($(stat -c %s "$exe") bytes)"
}

# The zip's fenwyn.exe, run under Wine, lists the sample installation's SDKs.
check_packaged_exe_runs() {
    local work exe listing
    work=$(mktemp -d)
    exe=$(packaged_exe "$work")
    # shellcheck disable=SC1003 # the installation's directories end in a backslash
    listing=$(cd "$FENWYN_ROOT/examples" &&
        env 'VCInstallDir=vs9\VC\' 'VSInstallDir=vs9\' "$FENWYN_ROOT/scripts/wine-run.sh" "$exe" -list 2>&1)
    if ! grep -qx $'SDK Name: "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)" \r' <<<"$listing"; then
        echo "fenwyn.exe from $(basename "$(packaged_zip)") does not list the sample's SDKs:" >&2
        echo "$listing" >&2
        exit 1
    fi
    rm -rf "$work"
    echo "ok: fenwyn.exe from $(basename "$(packaged_zip)") lists the sample's SDKs under Wine"
}

# Windows 7, XP or Vista. winecfg names the Windows Wine is to be; the version it reports
# is checked, as the tests would otherwise run as another without a word.
set_wine_windows_version() {
    local windows=$1 expected version
    case "$windows" in
    winxp) expected=5.1 ;;
    vista) expected=6.0 ;;
    win7) expected=6.1 ;;
    *) echo "set_wine_windows_version: no version known for $windows" >&2; exit 2 ;;
    esac
    wine winecfg -v "$windows" >/dev/null 2>&1 {cache_lock}>&-
    version=$(wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentVersion 2>/dev/null |
        tr -d '\r' | sed -nE 's/^[[:space:]]*CurrentVersion[[:space:]]+REG_SZ[[:space:]]+//p')
    if [ "$version" != "$expected" ]; then
        echo "Wine did not become $windows: it reports version '${version}', not $expected" >&2
        exit 1
    fi
    echo "ok: Wine runs as 32-bit $windows (version $version, $(wine cmd /c ver 2>/dev/null | tr -d '\r' | sed '/^$/d')) in $WINEPREFIX"
}

# The tests again, built so that every function resolved at run time takes its XP
# fallback wherever it runs. The option is refused for a build without tests, and this
# build is never packaged.
build_fallback_tests() {
    cross_build "$fallback_build" -DFENWYN_FORCE_XP_FALLBACKS=ON
}

# run_test_suite WINDOWS BUILD: the whole suite of BUILD, the cmd.exe tests among them,
# with Wine set to WINDOWS (winecfg's name). Wine is Windows 7 between two such runs.
run_test_suite() {
    local windows=$1 directory=$2
    [ "$windows" = win7 ] || set_wine_windows_version "$windows"
    ctest --test-dir "$directory" --output-on-failure --parallel "$(nproc)"
    [ "$windows" = win7 ] || set_wine_windows_version win7
}

# XP's msvcrt.dll knows none of the printf sizes %zu, %ll and %hh (nor %j, %t). Every
# object that hands a format to the printf functions the exe imports from msvcrt.dll (or
# to QtCore's qsnprintf and qvsnprintf, which pass theirs on to _vsnprintf) is found in
# the link's cross-reference table, and its strings are searched for such a size. The
# rest of the program formats with MinGW-w64's own printf, linked in.
check_msvcrt_printf_formats() {
    local exe=$1 map=$2 work functions pattern file count=0 found names
    work=$(mktemp -d)
    sed -n '/^Cross Reference Table/,$p' "$map" | awk '
        NR <= 3 { next }
        /^[^ ]/ { symbol = $0; sub(/ +[^ ]+$/, "", symbol); next }
        /^ +/ { sub(/^ +/, ""); print symbol "\t" $0 }' >"$work/references"
    functions=$(LC_ALL=C "$MINGW-objdump" -p "$exe" | awk '
        /^[[:space:]]*DLL Name: / { dll = tolower($3); next }
        /^[[:space:]]*$/ { dll = "" }
        dll == "msvcrt.dll" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && $3 ~ /printf/ { print $3 }')
    pattern=$(for file in $functions; do printf '%s\n' "$file" "_imp__$file"; done | paste -sd'|')
    grep -E "^(${pattern:-none})"$'\t'"|^(qsnprintf|qvsnprintf)\\(" "$work/references" |
        cut -f2 | sort -u >"$work/callers"
    while read -r file; do
        count=$((count + 1))
        if [[ $file =~ ^(.*)\((.*)\)$ ]]; then
            ar p "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >"$work/object"
        else
            cp "$file" "$work/object"
        fi
        found=$(strings -a "$work/object" |
            grep -oE "%[-+ #0']*([0-9]+|\*)?(\.([0-9]+|\*)?)?(hh|ll|z|j|t)[diouxXn]" | sort -u | paste -sd' ') || true
        if [ -n "$found" ]; then
            echo "$(basename "$file") passes $found to msvcrt.dll's printf, which XP's does not know" >&2
            exit 1
        fi
    done <"$work/callers"
    rm -rf "$work"
    names=$(paste -sd, <<<"$functions")
    echo "ok: of $(basename "$exe")'s imports from msvcrt.dll, ${names//,/, } get formats from $count objects, none with %zu, %ll or %hh"
}

# QtCore is built with SSE2, as MinGW-w64's compiler does it: fenwyn.exe needs a
# processor with SSE2 (every x86 since the Pentium 4 and the Athlon 64). This counts the
# SSE2 instructions in its code, to keep the requirement the readme states in view.
report_sse2_instructions() {
    local exe=$1 count
    count=$(LC_ALL=C "$MINGW-objdump" -d --no-show-raw-insn "$exe" | awk -F'\t' '
        NF >= 2 && $2 ~ /%xmm/ && $2 !~ /^v/ {
            split($2, word, " "); m = word[1]
            if (m ~ /^(movdq[au]|movq|movd|pshuf[dhl]w?|punpck[a-z]*|p[a-z]+)$/ ||
                m ~ /^[a-z]+(pd|sd)$/ || m ~ /^cvt/) n++
        }
        END { print n + 0 }')
    if [ "$count" -eq 0 ]; then
        echo "$(basename "$exe") holds no SSE2 instruction: the readme's SSE2 requirement is out of date" >&2
        exit 1
    fi
    echo "ok: $(basename "$exe") holds $count SSE2 instructions: it needs a processor with SSE2"
}

# The zip made by make_packages.
packaged_zip() {
    echo "$build/packages/$(package_folder).zip"
}

# The zip's fenwyn.exe, unpacked into WORK.
packaged_exe() {
    local work=$1
    (cd "$work" && cmake -E tar xf "$(packaged_zip)" "$(package_folder)/fenwyn.exe")
    echo "$work/$(package_folder)/fenwyn.exe"
}

# The table of programs that import one function each, for the import checks to refuse
# or pass, and the zip's fenwyn.exe, which the XP check must pass.
test_import_checks() {
    local work
    work=$(mktemp -d)
    bash "$FENWYN_ROOT/scripts/test-windows-import-checks.sh" "$(packaged_exe "$work")"
    rm -rf "$work"
}

# What the zip's exe hands XP's runtime and asks of the processor, read from the exe and
# the link map.
check_exe_for_windows_xp() {
    local work exe
    work=$(mktemp -d)
    exe=$(packaged_exe "$work")
    check_msvcrt_printf_formats "$exe" "$build/fenwyn.map"
    report_sse2_instructions "$exe"
    rm -rf "$work"
}

# The zip and the source archive side by side, with their SHA-256 sums.
publish_packages() {
    local zip=$1 packages="$build/packages" archive
    archive="fenwyn-$fenwyn_version-src.tar.gz"
    rm -rf "$packages"
    mkdir -p "$packages"
    cp "$zip" "$packages/"
    make_source_archive "$packages/$archive"
    (cd "$packages" && sha256sum -- * >SHA256SUMS)
    echo "The Windows packages are in $packages:"
    (cd "$packages" && cat SHA256SUMS)
}

# stage TITLE COMMAND...: runs one stage of the script, saying how long it took; the
# times are listed again when the script ends.
stage_times=()
stage() {
    local title=$1 started=$SECONDS
    shift
    say "$title"
    "$@"
    stage_times+=("$(printf '%6d s  %s' $((SECONDS - started)) "$title")")
    echo "== $title: $((SECONDS - started)) s"
}

print_stage_times() {
    echo "== how long each stage took"
    printf '%s\n' "${stage_times[@]}"
    echo "== windows.sh took $SECONDS s"
}

# The exe and the packages as a whole run makes them, with the checks that need no Wine.
package_only() {
    stage "fenwyn.exe, in $build" build_fenwyn_exe fenwyn
    stage "the packages, in $build/packages" make_packages
    stage "the zip's content and fenwyn.exe's imports" check_package
    stage "what fenwyn.exe hands XP's printf, and its SSE2" check_exe_for_windows_xp
}

everything() {
    stage "starting Wine" start_wine
    stage "fenwyn.exe and its tests, in $build" build_fenwyn_exe
    stage "the whole test suite under Wine as win7" run_test_suite win7 "$build"
    stage "the cmd.exe tests again, with Wine in code page 932" run_cmd_tests_in_code_page_932
    stage "the packages, in $build/packages" make_packages
    stage "the zip's content and fenwyn.exe's imports" check_package
    stage "the zip's fenwyn.exe under Wine" check_packaged_exe_runs
    stage "README.txt's example on the zip's sample, in Wine's cmd" check_readme_example
    stage "the import checks against one-function programs" test_import_checks
    stage "what fenwyn.exe hands XP's printf, and its SSE2" check_exe_for_windows_xp
    stage "the tests with every Windows XP fallback taken, in $fallback_build" build_fallback_tests
    stage "the whole test suite under Wine as winxp" run_test_suite winxp "$build"
    stage "the whole test suite under Wine as winxp, every XP fallback taken" \
        run_test_suite winxp "$fallback_build"
    stage "the whole test suite under Wine as vista" run_test_suite vista "$build"
}

mode=${1:-}
case "$mode" in
"" | --package-only | --dependencies-only) ;;
*) echo "usage: bash scripts/windows.sh [--package-only | --dependencies-only]" >&2; exit 2 ;;
esac
lock_cache_root
stage "QtCore and GoogleTest for Windows" prepare_dependencies
[ "$mode" = --dependencies-only ] && exit 0
if [ "$mode" = --package-only ]; then
    package_only
else
    everything
fi
print_stage_times
