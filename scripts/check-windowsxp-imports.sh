#!/usr/bin/env bash
# Refuses a Windows program that needs more than Windows XP SP3 has.
#
#   scripts/check-windowsxp-imports.sh PROGRAM.exe
#
# The program must be a 32-bit (PE32, i386) console program that imports only DLLs
# Windows XP ships; from msvcrt.dll only what XP SP3's msvcrt.dll (version 7.0) exports,
# as windowsxp-msvcrt-exports.txt lists it; from the other DLLs only functions that
# MinGW-w64's headers declare for Windows XP (_WIN32_WINNT and WINVER 0x0501; see
# windows-imports.sh for how that is told), and none of those the headers declare there
# though Microsoft documents them from a later Windows (the table below).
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

# Functions that MinGW-w64's headers declare at 0x0501 (or whatever the Windows) though
# 32-bit Windows XP SP3's DLLs lack them, each with the first Windows that has it: the
# minimum supported client and server of Microsoft's documentation of the function.
# Windows Server 2003 and XP Professional x64 Edition (one code base, _WIN32_WINNT 0x0502)
# brought many; the headers declare some of those at 0x0501, some without a guard.
LATER_THAN_DECLARED=(
    # Server 2003's generation.
    "AddVectoredContinueHandler|Windows Vista|Windows Server 2003"
    "RemoveVectoredContinueHandler|Windows Vista|Windows Server 2003"
    "GetThreadId|Windows Vista|Windows Server 2003"
    "GetCurrentProcessorNumber|Windows Vista|Windows Server 2003"
    "GetLargePageMinimum|Windows Vista|Windows Server 2003"
    "ReOpenFile|Windows Vista|Windows Server 2003"
    "FindFirstStreamW|Windows Vista|Windows Server 2003"
    "FindNextStreamW|Windows Vista|Windows Server 2003"
    "InterlockedCompareExchange64|Windows Vista|Windows Server 2003"
    "SetThreadStackGuarantee|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "GetProcessWorkingSetSizeEx|Windows Vista and XP Professional x64 Edition|Windows Server 2003"
    "SetProcessWorkingSetSizeEx|Windows Vista and XP Professional x64 Edition|Windows Server 2003"
    "GetSystemFileCacheSize|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "SetSystemFileCacheSize|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "EnumSystemFirmwareTables|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "GetSystemFirmwareTable|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "Wow64DisableWow64FsRedirection|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "Wow64RevertWow64FsRedirection|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    "Wow64EnableWow64FsRedirection|Windows Vista and XP Professional x64 Edition|Windows Server 2003 SP1"
    # Vista's.
    "GetDateFormatEx|Windows Vista|Windows Server 2008"
    "GetTimeFormatEx|Windows Vista|Windows Server 2008"
    "GetNLSVersion|Windows Vista|Windows Server 2008"
    "IsNLSDefinedString|Windows Vista|Windows Server 2008"
    "GetNamedPipeClientComputerNameA|Windows Vista|Windows Server 2008"
    "GetConsoleScreenBufferInfoEx|Windows Vista|Windows Server 2008"
    "SetConsoleScreenBufferInfoEx|Windows Vista|Windows Server 2008"
    "GetConsoleHistoryInfo|Windows Vista|Windows Server 2008"
    "SetConsoleHistoryInfo|Windows Vista|Windows Server 2008"
    "GetCurrentConsoleFontEx|Windows Vista|Windows Server 2008"
    "SetCurrentConsoleFontEx|Windows Vista|Windows Server 2008"
    "CreateBoundaryDescriptorA|Windows Vista|Windows Server 2008"
    "CreateBoundaryDescriptorW|Windows Vista|Windows Server 2008"
    "DeleteBoundaryDescriptor|Windows Vista|Windows Server 2008"
    "AddSIDToBoundaryDescriptor|Windows Vista|Windows Server 2008"
    "CreatePrivateNamespaceA|Windows Vista|Windows Server 2008"
    "CreatePrivateNamespaceW|Windows Vista|Windows Server 2008"
    "OpenPrivateNamespaceA|Windows Vista|Windows Server 2008"
    "OpenPrivateNamespaceW|Windows Vista|Windows Server 2008"
    "ClosePrivateNamespace|Windows Vista|Windows Server 2008"
    "SetSearchPathMode|Windows Vista SP2|Windows Server 2008 SP2"
    # Windows 7's and later.
    "RaiseFailFastException|Windows 7|Windows Server 2008 R2"
    "GetThreadErrorMode|Windows 7|Windows Server 2008 R2"
    "SetThreadErrorMode|Windows 7|Windows Server 2008 R2"
    "CreateRemoteThreadEx|Windows 7|Windows Server 2008 R2"
    "GlobalAddAtomExA|Windows 7|Windows Server 2008 R2"
    "GlobalAddAtomExW|Windows 7|Windows Server 2008 R2"
    "AddIntegrityLabelToBoundaryDescriptor|Windows 7|Windows Server 2008 R2"
    "CopyContext|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "InitializeContext|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "GetEnabledXStateFeatures|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "GetXStateFeaturesMask|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "SetXStateFeaturesMask|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "LocateXStateFeature|Windows 7 SP1|Windows Server 2008 R2 SP1"
    "AddDllDirectory|Windows 8|Windows Server 2012"
    "RemoveDllDirectory|Windows 8|Windows Server 2012"
    "SetDefaultDllDirectories|Windows 8|Windows Server 2012"
    "InitializeSynchronizationBarrier|Windows 8|Windows Server 2012"
    "EnterSynchronizationBarrier|Windows 8|Windows Server 2012"
    "DeleteSynchronizationBarrier|Windows 8|Windows Server 2012"
    "CreateFileMappingFromApp|Windows 8|Windows Server 2012"
    "MapViewOfFileFromApp|Windows 8|Windows Server 2012"
    "SetCoalescableTimer|Windows 8.1|Windows Server 2012 R2"
    "WaitOnAddress|Windows 8|Windows Server 2012"
    "WakeByAddressAll|Windows 8|Windows Server 2012"
    "WakeByAddressSingle|Windows 8|Windows Server 2012"
    "GetSystemTimePreciseAsFileTime|Windows 8|Windows Server 2012"
    "GetOverlappedResultEx|Windows 8|Windows Server 2012"
    "CopyFile2|Windows 8|Windows Server 2012"
    "GetUserDefaultGeoName|Windows 10 1709|Windows Server 1709"
)

# msvcrt.dll is judged by what XP SP3's exports, not by the headers, which declare many
# of its later functions (the *_s ones, strnlen, _mkgmtime32, ...) whatever the Windows.
declare -A EXPORT_LISTS=([msvcrt.dll]="$(dirname "${BASH_SOURCE[0]}")/windowsxp-msvcrt-exports.txt")

# shellcheck source=scripts/windows-imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/windows-imports.sh"
check_windows_imports "$@"
