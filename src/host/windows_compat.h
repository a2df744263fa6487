// What fenwyn.exe does on a Windows older than 7 in place of the few functions QtCore,
// winpthreads and the tool call that XP SP3 or Vista SP2 lacks. windows_compat.cpp points
// each import at the system's own function where there is one and at these otherwise.
#pragma once

#include <windows.h>

#include <cstddef>

namespace fenwyn::windows_xp {

// GetTickCount64 from GetTickCount, counting the 32-bit count's wraps.
ULONGLONG WINAPI tickCount64();
// The 64-bit count that `tick` continues, `last` being the latest one given: past a wrap
// when the count went back by half its range or more, else never below `last` (a thread
// that read the count earlier can store it later).
ULONGLONG extendedTickCount(ULONGLONG last, DWORD tick);

// CompareStringEx through CompareStringW with the LCID of the locale name.
int WINAPI compareStringEx(LPCWSTR localeName, DWORD flags, LPCWSTR first, int firstLength,
                           LPCWSTR second, int secondLength, LPNLSVERSIONINFO version,
                           LPVOID reserved, LPARAM sortHandle);
// The LCID of a locale name: "ll-CC" and the special names as LocaleNameToLCID gives
// them, a bare language as the locale of its default country (which sorts as the
// language does; XP knows no neutral locale); 0 for a name no locale of the system has.
LCID localeOfName(LPCWSTR localeName);

// GetUserPreferredUILanguages from GetUserDefaultUILanguage: that one language.
BOOL WINAPI userPreferredUILanguages(DWORD flags, PULONG count, PZZWSTR buffer, PULONG size);

// _wgetenv_s from _wgetenv, with the results Microsoft documents for it.
int __cdecl wgetenvS(std::size_t *required, wchar_t *buffer, std::size_t count,
                     const wchar_t *name);

} // namespace fenwyn::windows_xp
