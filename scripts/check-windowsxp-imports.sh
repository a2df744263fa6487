#!/usr/bin/env bash
# Refuses a Windows program that needs more than Windows XP SP3 has.
#
#   scripts/check-windowsxp-imports.sh PROGRAM.exe
#
# The program must be a 32-bit (PE32, i386) console program that imports only DLLs
# Windows XP ships, only functions that MinGW-w64's headers declare for Windows XP
# (_WIN32_WINNT and WINVER 0x0501; see windows-imports.sh for how that is told), and
# from msvcrt.dll nothing that XP's (version 7.0) lacks though the headers declare it.
set -euo pipefail
CHECK_NAME=check-windowsxp-imports.sh
OLDEST_WINDOWS="Windows XP"
OLDEST_WINDOWS_RELEASE="Windows XP SP3"
OLDEST_WINNT=0x0501

# DLLs of a Windows XP SP3 installation (system32) that a console program may import:
# Windows 7's list without what came with Vista (bcrypt, ncrypt, dwmapi) or later
# (normaliz, which XP has only with a later Internet Explorer). No API set either.
OLDEST_DLLS=(kernel32 user32 gdi32 advapi32 shell32 shlwapi ole32 oleaut32 comctl32
    comdlg32 ws2_32 wsock32 mswsock iphlpapi dnsapi netapi32 mpr secur32 crypt32
    rpcrt4 userenv version winmm psapi dbghelp imagehlp ntdll msvcrt setupapi
    cfgmgr32 wtsapi32 authz uxtheme imm32 winspool.drv powrprof wininet winhttp
    urlmon shfolder)

# RaiseFailFastException: MinGW-w64 declares it for Vista, Microsoft documents Windows 7
# (and Vista's kernel32.dll has none).
LATER_THAN_DECLARED=(
    "RaiseFailFastException Windows 7"
    "SetCoalescableTimer Windows 8.1"
    "WaitOnAddress Windows 8"
    "WakeByAddressAll Windows 8"
    "WakeByAddressSingle Windows 8"
    "GetSystemTimePreciseAsFileTime Windows 8"
    "GetOverlappedResultEx Windows 8"
    "CopyFile2 Windows 8"
)

# XP's msvcrt.dll (7.0) has none of the bounds-checking *_s functions, nor strnlen or
# wcsnlen, which MinGW-w64's headers declare whatever the Windows.
refused_runtime_function() {
    [ "${1,,}" = msvcrt.dll ] || return 0
    case "$2" in
    *_s) echo "XP's msvcrt.dll has no *_s function" ;;
    strnlen | wcsnlen) echo "XP's msvcrt.dll has no $2" ;;
    esac
}

source "$(dirname "${BASH_SOURCE[0]}")/windows-imports.sh"
check_windows_imports "$@"
