#!/usr/bin/env bash
# Refuses a Windows program that needs more than Windows 7 SP1 has.
#
#   scripts/check-windows7-imports.sh PROGRAM.exe
#
# The program must be a 32-bit (PE32, i386) console program that imports only DLLs
# Windows 7 ships, and only functions that MinGW-w64's headers declare for Windows 7
# (_WIN32_WINNT and WINVER 0x0601); see windows-imports.sh for how that is told.
set -euo pipefail
CHECK_NAME=check-windows7-imports.sh
OLDEST_WINDOWS="Windows 7"
OLDEST_WINDOWS_RELEASE="Windows 7 SP1"
OLDEST_WINNT=0x0601

# DLLs of a Windows 7 SP1 installation (system32) that a console program may import.
# API-set names (api-ms-win-*, ext-ms-win-*) are not among them: Windows 7 resolves
# only a few of them, and a program that names one was built for a later Windows.
OLDEST_DLLS=(kernel32 user32 gdi32 advapi32 shell32 shlwapi ole32 oleaut32 comctl32
    comdlg32 ws2_32 wsock32 mswsock iphlpapi dnsapi netapi32 mpr secur32 crypt32 bcrypt
    ncrypt rpcrt4 userenv version winmm psapi dbghelp imagehlp ntdll msvcrt setupapi
    cfgmgr32 wtsapi32 authz uxtheme dwmapi imm32 winspool.drv powrprof wininet winhttp
    urlmon shfolder normaliz)

# Functions MinGW-w64's headers declare for Windows 7 though Windows 7 lacks them, each
# with the minimum client and server of Microsoft's documentation of it. (The three DLL
# directory functions reach Windows 7 only with an update, KB2533623, that Windows 7 SP1
# need not have.)
LATER_THAN_DECLARED=(
    "SetCoalescableTimer|Windows 8.1|Windows Server 2012 R2"
    "WaitOnAddress|Windows 8|Windows Server 2012"
    "WakeByAddressAll|Windows 8|Windows Server 2012"
    "WakeByAddressSingle|Windows 8|Windows Server 2012"
    "GetSystemTimePreciseAsFileTime|Windows 8|Windows Server 2012"
    "GetOverlappedResultEx|Windows 8|Windows Server 2012"
    "CopyFile2|Windows 8|Windows Server 2012"
    "AddDllDirectory|Windows 8|Windows Server 2012"
    "RemoveDllDirectory|Windows 8|Windows Server 2012"
    "SetDefaultDllDirectories|Windows 8|Windows Server 2012"
    "InitializeSynchronizationBarrier|Windows 8|Windows Server 2012"
    "EnterSynchronizationBarrier|Windows 8|Windows Server 2012"
    "DeleteSynchronizationBarrier|Windows 8|Windows Server 2012"
    "CreateFileMappingFromApp|Windows 8|Windows Server 2012"
    "MapViewOfFileFromApp|Windows 8|Windows Server 2012"
    "GetUserDefaultGeoName|Windows 10 1709|Windows Server 1709"
)

# Windows 7's msvcrt.dll has what MinGW-w64's headers declare of it: no DLL is judged by
# an export list of its own.
declare -A EXPORT_LISTS=()

# shellcheck source=scripts/windows-imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-imports.sh"
check_windows_imports "$@"
