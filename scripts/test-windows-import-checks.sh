#!/usr/bin/env bash
# Shows that the Windows import checks refuse what the oldest Windows lacks and pass what
# it has: each row of the table below builds a program that imports one function, runs
# one check on it, and compares the check's status and message with the row; then the
# XP check must pass the given fenwyn.exe.
#
#   bash scripts/test-windows-import-checks.sh FENWYN.exe
#
# A refused row passes only when the check exits with 1 and refuses exactly one
# function, the row's, for the row's reason; so a check that refused everything, or
# refused the function for another reason, fails it as one that passed the function
# does. An accepted row passes only when the check exits with 0. Prints a line for each
# row and ends with how many rows failed; exits with 1 when one did.
set -euo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fenwyn_exe=${1:?usage: test-windows-import-checks.sh FENWYN.exe}
compiler=i686-w64-mingw32-gcc-posix

# check (7 or xp) | DLL the function comes from | function | expected | the reason the
# message gives (for a refused row).
PROBES=(
    # kernel32.dll functions that MinGW-w64's headers declare for XP though XP lacks them.
    "xp|KERNEL32.dll|GetThreadId|refused|its minimum by Microsoft's documentation is Windows Vista (client), Windows Server 2003 (server)"
    "xp|KERNEL32.dll|AddVectoredContinueHandler|refused|its minimum by Microsoft's documentation is Windows Vista (client), Windows Server 2003 (server)"
    "xp|KERNEL32.dll|GetLargePageMinimum|refused|its minimum by Microsoft's documentation is Windows Vista (client), Windows Server 2003 (server)"
    "xp|KERNEL32.dll|SetThreadStackGuarantee|refused|its minimum by Microsoft's documentation is Windows Vista and XP Professional x64 Edition (client), Windows Server 2003 SP1 (server)"
    "xp|KERNEL32.dll|GetCurrentProcessorNumber|refused|its minimum by Microsoft's documentation is Windows Vista (client), Windows Server 2003 (server)"
    "xp|KERNEL32.dll|ReOpenFile|refused|its minimum by Microsoft's documentation is Windows Vista (client), Windows Server 2003 (server)"
    # What the headers declare only for a later Windows.
    "xp|KERNEL32.dll|GetProcessIdOfThread|refused|it is newer than Windows XP"
    "xp|KERNEL32.dll|FlsAlloc|refused|it is newer than Windows XP"
    "xp|KERNEL32.dll|InitializeConditionVariable|refused|it is newer than Windows XP"
    # msvcrt.dll functions that XP's msvcrt.dll does not export.
    "xp|msvcrt.dll|_mkgmtime32|refused|Windows XP SP3's msvcrt.dll does not export it (it is not in windowsxp-msvcrt-exports.txt)"
    "xp|msvcrt.dll|_wcsicmp_l|refused|Windows XP SP3's msvcrt.dll does not export it (it is not in windowsxp-msvcrt-exports.txt)"
    "xp|msvcrt.dll|_wfopen_s|refused|Windows XP SP3's msvcrt.dll does not export it (it is not in windowsxp-msvcrt-exports.txt)"
    # What XP has, with what MinGW-w64's start-up code imports from both DLLs.
    "xp|KERNEL32.dll|GetTickCount|accepted|"
    "xp|KERNEL32.dll|GetLogicalProcessorInformation|accepted|"
    "xp|msvcrt.dll|_wfopen|accepted|"
    "xp|msvcrt.dll|_strtoi64|accepted|"
    # The Windows 7 check: what Windows 7 has, and one the headers declare for it too early.
    "7|KERNEL32.dll|GetThreadId|accepted|"
    "7|msvcrt.dll|_mkgmtime32|accepted|"
    "7|KERNEL32.dll|AddDllDirectory|refused|its minimum by Microsoft's documentation is Windows 8 (client), Windows Server 2012 (server)"
    "7|KERNEL32.dll|GetSystemTimePreciseAsFileTime|refused|its minimum by Microsoft's documentation is Windows 8 (client), Windows Server 2012 (server)"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# build_probe FUNCTION: a console program that imports FUNCTION, and nothing else but
# what MinGW-w64's start-up code imports. The address is stored through a volatile
# pointer, so that the compiler keeps the reference to the import.
build_probe() {
    local function_name=$1 source="$work/$1.c"
    cat >"$source" <<EOF
#define _WIN32_WINNT 0x0A00
#define WINVER 0x0A00
#include <windows.h>
#include <string.h>
#include <stdio.h>
#include <time.h>
#include <wchar.h>
int main(void)
{
    const void *volatile address = (const void *)&$function_name;
    return address == 0;
}
EOF
    "$compiler" -O2 -w -o "$work/$function_name.exe" "$source"
}

# run_check ROW CHECK PROGRAM: the check (7 or xp) on PROGRAM, its output and status kept
# as ROW.output and ROW.status.
run_check() {
    local row=$1 check=$2 program=$3 status=0
    bash "$scripts/check-windows$check-imports.sh" "$program" >"$work/$row.output" 2>&1 || status=$?
    echo "$status" >"$work/$row.status"
}

pass() {
    passed=$((passed + 1))
    echo "ok: $1"
}

fail() {
    failed=$((failed + 1))
    echo "FAILED: $1" >&2
    sed 's/^/    /' "$2" >&2
}

# judge_row ROW CHECK DLL FUNCTION EXPECTED REASON: the check's status and message
# against the row. The refusals are the lines the check indents below its first one.
judge_row() {
    local row=$1 check=$2 dll=$3 function_name=$4 expected=$5 reason=$6 status wanted
    local title="check-windows$check-imports.sh, $function_name${dll:+ from $dll}: $expected"
    status=$(cat "$work/$row.status")
    if [ "$expected" = accepted ]; then
        if [ "$status" -eq 0 ]; then
            pass "$title"
        else
            fail "$title, but the check exited with $status:" "$work/$row.output"
        fi
        return 0
    fi
    wanted="$function_name.exe imports $function_name from $dll: $reason"
    if [ "$status" -ne 1 ]; then
        fail "$title, but the check exited with $status:" "$work/$row.output"
    elif [ "$(sed -n 's/^  //p' "$work/$row.output")" != "$wanted" ]; then
        fail "$title, with the one refusal \"$wanted\"; the check said:" "$work/$row.output"
    else
        pass "$title"
    fi
}

# The probes are built, and the checks run, side by side: each check compiles MinGW-w64's
# headers twice, which takes seconds.
for row in "${PROBES[@]}"; do
    IFS='|' read -r _ _ function_name _ <<<"$row"
    echo "$function_name"
done | sort -u >"$work/functions"
while read -r function_name; do
    build_probe "$function_name" &
done <"$work/functions"
wait
index=0
for row in "${PROBES[@]}"; do
    IFS='|' read -r check _ function_name _ <<<"$row"
    run_check "$index" "$check" "$work/$function_name.exe" &
    index=$((index + 1))
done
run_check fenwyn xp "$fenwyn_exe" &
wait

index=0
for row in "${PROBES[@]}"; do
    IFS='|' read -r check dll function_name expected reason <<<"$row"
    judge_row "$index" "$check" "$dll" "$function_name" "$expected" "$reason"
    index=$((index + 1))
done
judge_row fenwyn xp "" "$(basename "$fenwyn_exe")" accepted ""

if [ "$failed" -ne 0 ]; then
    echo "FAILED: $failed of the import checks' $((passed + failed)) rows" >&2
    exit 1
fi
echo "ok: the import checks gave what all $passed rows expect"
