# shellcheck shell=bash
# What the Windows import checks share (sourced by check-windows7-imports.sh and
# check-windowsxp-imports.sh, which set what differs): refuses a Windows program that
# needs more than the oldest Windows it is for has.
#
# The program must be a 32-bit (PE32, i386) console program that imports only DLLs that
# Windows ships, and only functions that Windows has. A DLL with an export list of its
# own (EXPORT_LISTS, below) is judged by it alone. The functions of every other DLL are
# judged by MinGW-w64's headers for that Windows (_WIN32_WINNT and WINVER at its version),
# but for the functions those headers declare too early (LATER_THAN_DECLARED): each
# imported name is compiled once under that setting and once under Windows 10's
# (0x0A00): a name only the second one declares is newer than the oldest Windows, a name
# neither declares is unknown. Everything refused is printed with the reason; the status
# is 0 only when nothing is.
#
# Set before sourcing: CHECK_NAME (the script's name), OLDEST_WINDOWS (e.g. "Windows 7"),
# OLDEST_WINDOWS_RELEASE (e.g. "Windows 7 SP1"), OLDEST_WINNT (e.g. 0x0601), the arrays
# OLDEST_DLLS and LATER_THAN_DECLARED and the associative array EXPORT_LISTS (below).
set -euo pipefail

# LATER_THAN_DECLARED: "FUNCTION|CLIENT|SERVER" for the functions that MinGW-w64's headers
# declare for the oldest Windows though it lacks them (unguarded, or guarded for an older
# Windows than the one whose DLLs first export them), with the first Windows that has
# each: the minimum supported client and server in the requirements of Microsoft's
# documentation of the function.
#
# EXPORT_LISTS: for a DLL (its name in lower case, as "msvcrt.dll"), a file that lists
# what the oldest Windows' copy of it exports, one name a line ('#' starts a comment);
# whatever the program imports from that DLL and the file lacks is refused.

# What MinGW-w64's start-up code imports from msvcrt.dll and no public header declares:
# the C runtime's own entry points, which msvcrt.dll has exported since Windows 2000.
CRT_STARTUP_IMPORTS=(__getmainargs __wgetmainargs __set_app_type __setusermatherr
    __initenv __winitenv __lconv_init __p__acmdln __p__commode __p__fmode __p__wcmdln
    _acmdln _wcmdln _amsg_exit _cexit _commode _fmode _initterm _lock _unlock
    __dllonexit)

# Headers that declare what a console program takes from the DLLs above.
PROBE_HEADERS=(winsock2.h ws2tcpip.h windows.h shellapi.h shlobj.h shlwapi.h objbase.h
    oleauto.h iphlpapi.h windns.h lm.h winnetwk.h security.h wincrypt.h bcrypt.h
    ncrypt.h rpc.h userenv.h winver.h mmsystem.h psapi.h dbghelp.h winternl.h setupapi.h
    cfgmgr32.h wtsapi32.h authz.h uxtheme.h dwmapi.h imm.h winspool.h powrprof.h
    wininet.h urlmon.h tlhelp32.h sddl.h ntsecapi.h aclapi.h
    stdio.h stdlib.h string.h wchar.h locale.h math.h time.h signal.h setjmp.h process.h
    assert.h io.h fcntl.h errno.h ctype.h wctype.h malloc.h direct.h share.h float.h conio.h
    mbstring.h mbctype.h sys/stat.h sys/types.h sys/timeb.h sys/utime.h)

# The names are compiled for the program's own architecture where MinGW-w64 has a
# compiler for it (a 64-bit program imports names only 64-bit headers declare).
compiler=i686-w64-mingw32-gcc-posix
program='' name='' work='' refusals=''

refuse() { printf '%s\n' "$*" >>"$refusals"; }

contains() {
    local wanted=$1 item
    shift
    for item in "$@"; do [ "$item" = "$wanted" ] && return 0; done
    return 1
}

check_format() {
    local format subsystem
    format=$(LC_ALL=C objdump -f "$program" | sed -n 's/.*file format //p')
    [ "$format" = pei-i386 ] ||
        refuse "$name is not a 32-bit Windows program (PE32, i386): its format is ${format:-unknown}"
    if [ "$format" = pei-x86-64 ] && command -v x86_64-w64-mingw32-gcc-posix >/dev/null; then
        compiler=x86_64-w64-mingw32-gcc-posix
    fi
    subsystem=$(LC_ALL=C objdump -p "$program" | sed -nE 's/^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+//p')
    [ "$subsystem" = "(Windows CUI)" ] ||
        refuse "$name is not a console program: its subsystem is ${subsystem:-unknown}"
}

# Writes "DLL<TAB>FUNCTION" for each function imported by name; "DLL<TAB>" for a DLL
# from which nothing is imported by name.
list_imports() {
    LC_ALL=C objdump -p "$program" | awk '
        /^[[:space:]]*DLL Name: / { dll = $3; printf "%s\t\n", dll; next }
        dll == "" { next }
        /^[[:space:]]*$/ { dll = ""; next }
        NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { printf "%s\t%s\n", dll, $3 }'
}

check_dlls() {
    local dll lower
    while read -r dll; do
        lower=${dll,,}
        case "$lower" in
        api-ms-win-* | ext-ms-win-*)
            refuse "$name imports $dll: an API set, which $OLDEST_WINDOWS does not have"
            continue
            ;;
        esac
        contains "${lower%.dll}" "${OLDEST_DLLS[@]}" && continue
        contains "$lower" "${OLDEST_DLLS[@]}" && continue
        refuse "$name imports $dll, which is not a DLL of $OLDEST_WINDOWS"
    done < <(cut -f1 "$work/imports" | sort -fu)
}

# Compiles one file that takes each name's address; prints the names the compiler does
# not know (their line numbers in its errors, read under LC_ALL=C).
undeclared_names() {
    local version=$1 header line function_name
    {
        echo "#define _WIN32_WINNT $version"
        echo "#define WINVER $version"
        echo "#define SECURITY_WIN32"
        for header in "${PROBE_HEADERS[@]}"; do echo "#include <$header>"; done
        echo "void probe(const void *volatile *address) {"
        echo "#line 1 \"probe\""
        while read -r function_name; do
            echo "*address = (const void *)&$function_name;"
        done <"$work/names"
        echo "}"
    } >"$work/probe-$version.c"
    local errors="$work/errors-$version"
    LC_ALL=C "$compiler" -fsyntax-only -fmax-errors=0 -w \
        "$work/probe-$version.c" >"$errors" 2>&1 || true
    if grep -v '^probe:' "$errors" | grep -q 'error:'; then
        echo "$CHECK_NAME: MinGW-w64's headers do not compile:" >&2
        cat "$errors" >&2
        exit 2
    fi
    sed -nE "s/^probe:([0-9]+):[0-9]+: error: '[^']*' undeclared.*/\\1/p" "$errors" | sort -nu |
        while read -r line; do sed -n "${line}p" "$work/names"; done
}

# The first Windows that has FUNCTION, from LATER_THAN_DECLARED ("Windows Vista (client),
# Windows Server 2003 (server)"), or nothing.
documented_minimum() {
    local entry client server
    for entry in "${LATER_THAN_DECLARED[@]}"; do
        [ "${entry%%|*}" = "$1" ] || continue
        IFS='|' read -r _ client server <<<"$entry"
        echo "$client (client), $server (server)"
        return 0
    done
}

# Judges DLL FUNCTION by the DLL's export list: 0 when it has one (printing why a
# function it lacks is refused), 1 when the DLL is judged by the headers.
judged_by_export_list() {
    local dll=${1,,} function_name=$2 list names
    list=${EXPORT_LISTS[$dll]:-}
    [ -n "$list" ] || return 1
    names="$work/exports-of-$dll"
    [ -f "$names" ] || sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list" >"$names"
    if ! grep -qxF -- "$function_name" "$names"; then
        refuse "$name imports $function_name from $1: $OLDEST_WINDOWS_RELEASE's $dll does not" \
            "export it (it is not in $(basename "$list"))"
    fi
    return 0
}

check_functions() {
    local function_name dll since
    cut -f2 "$work/imports" | sed '/^$/d' | sort -u >"$work/names"
    [ -s "$work/names" ] || return 0
    undeclared_names "$OLDEST_WINNT" >"$work/not-in-oldest"
    undeclared_names 0x0A00 >"$work/not-in-10"
    while IFS=$'\t' read -r dll function_name; do
        [ -n "$function_name" ] || continue
        judged_by_export_list "$dll" "$function_name" && continue
        since=$(documented_minimum "$function_name")
        if [ -n "$since" ]; then
            refuse "$name imports $function_name from $dll: its minimum by Microsoft's documentation is $since"
            continue
        fi
        grep -qxF "$function_name" "$work/not-in-oldest" || continue
        if [ "${dll,,}" = msvcrt.dll ] && contains "$function_name" "${CRT_STARTUP_IMPORTS[@]}"; then
            continue
        fi
        if grep -qxF "$function_name" "$work/not-in-10"; then
            refuse "$name imports $function_name from $dll: MinGW-w64's headers do not declare it"
        else
            refuse "$name imports $function_name from $dll: it is newer than $OLDEST_WINDOWS"
        fi
    done <"$work/imports"
}

check_windows_imports() {
    program=${1:?usage: $CHECK_NAME PROGRAM.exe}
    [ -f "$program" ] || { echo "$CHECK_NAME: no file $program" >&2; exit 2; }
    name=$(basename "$program")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    refusals="$work/refusals"
    : >"$refusals"
    check_format
    list_imports >"$work/imports"
    if [ ! -s "$work/imports" ]; then
        refuse "$name: no imports could be read"
    else
        check_dlls
        check_functions
    fi
    if [ -s "$refusals" ]; then
        echo "$name needs more than $OLDEST_WINDOWS_RELEASE has:" >&2
        sed 's/^/  /' "$refusals" >&2
        exit 1
    fi
    echo "ok: $name is a 32-bit console program that imports only what $OLDEST_WINDOWS_RELEASE has" \
        "($(cut -f1 "$work/imports" | sort -fu | wc -l) DLLs, $(sed '/\t$/d' "$work/imports" | wc -l) functions)"
}
