// fenwyn.exe starts on Windows XP SP3 and Vista SP2 although QtCore 5.15, winpthreads and
// the tool import a few functions that only Windows 7 has all of. This file defines the
// import pointers the linker would otherwise take from MinGW-w64's import libraries
// (names of the i686 ABI), and for the one function its header declares without
// dllimport, the function itself. Each pointer starts at a resolver, which looks the
// function up once with GetProcAddress and points the import at it, or where Windows lacks
// it at a fallback right for what its callers use it for: on Windows 7 and later nothing
// changes. Built with FENWYN_FORCE_XP_FALLBACKS (for the tests only), every import takes
// its fallback.
//
// The object must be linked directly into each program: the linker would take a static
// library's member only after the import libraries had already given these names.
#include "host/windows_compat.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>

#ifndef __i386__
#error "the import names here are those of 32-bit x86 Windows"
#endif

namespace {

using VoidFunction = void (*)();

// The system's function `name` from `dll`, or `fallback` where there is none.
template <typename Function>
Function systemFunction(const wchar_t *dll, const char *name, Function fallback) {
#ifdef FENWYN_FORCE_XP_FALLBACKS
    static_cast<void>(dll);
    static_cast<void>(name);
    return fallback;
#else
    HMODULE module = GetModuleHandleW(dll);
    if (module == nullptr)
        module = LoadLibraryW(dll);
    const FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (found == nullptr)
        return fallback;
    return reinterpret_cast<Function>(reinterpret_cast<VoidFunction>(found));
#endif
}

// Points `import` at what it is to call from now on. Two threads may both resolve it;
// they store the same function.
template <typename Function>
Function install(Function &import, const wchar_t *dll, const char *name, Function fallback) {
    const Function chosen = systemFunction(dll, name, fallback);
    __atomic_store_n(&import, chosen, __ATOMIC_RELEASE);
    return chosen;
}

constexpr wchar_t kKernel32[] = L"kernel32.dll";
constexpr wchar_t kShell32[] = L"shell32.dll";
constexpr wchar_t kMsvcrt[] = L"msvcrt.dll";

// GetFileInformationByHandleEx: QtCore's file-system engine asks it for a file's 128-bit
// id and for its basic and standard information, only on Windows 8 and later, and takes
// GetFileInformationByHandle's answer when it fails. No caller on XP: a plain failure.
BOOL WINAPI noFileInformationByHandleEx(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

// RaiseFailFastException: QtCore's fatal-error path ends the process with it, so that no
// static destructor runs; TerminateProcess does the same, with the exception's code.
void WINAPI failFast(PEXCEPTION_RECORD record, PCONTEXT, DWORD) {
    const UINT code = record != nullptr ? UINT(record->ExceptionCode) : UINT(0xC0000602);
    TerminateProcess(GetCurrentProcess(), code); // 0xC0000602: STATUS_FAIL_FAST_EXCEPTION
}

// SHCreateItemFromParsingName: QtCore moves a file to the recycle bin through it only on
// Windows 8 and later, and gives up with the error when it yields no item.
HRESULT WINAPI noItemFromParsingName(PCWSTR, void *, REFIID, void **item) {
    if (item != nullptr)
        *item = nullptr;
    return E_NOTIMPL;
}

// SHGetKnownFolderPath: QtCore's settings find their folders with it and take their own
// default folder when it does not answer S_OK; the tool keeps no settings.
HRESULT WINAPI noKnownFolderPath(REFGUID, DWORD, HANDLE, PWSTR *path) {
    if (path != nullptr)
        *path = nullptr;
    return E_NOTIMPL;
}

} // namespace

namespace fenwyn::windows_xp {

ULONGLONG extendedTickCount(ULONGLONG last, DWORD tick) {
    constexpr ULONGLONG kWrap = 0x100000000ULL;
    const DWORD lastTick = DWORD(last);
    ULONGLONG extended = (last - lastTick) + tick;
    if (tick < lastTick) {
        if (lastTick - tick < kWrap / 2)
            return last;
        extended += kWrap;
    }
    return extended;
}

// GetTickCount64: QtCore's elapsed timer falls back to it where there is no performance
// counter, and winpthreads measures its waits with it; both take differences, which stay
// right as long as the count is read at least once per 49.7 days (a wait with a timeout
// reads it when it starts and when it ends).
ULONGLONG WINAPI tickCount64() {
    static ULONGLONG last = 0;
    ULONGLONG seen = __atomic_load_n(&last, __ATOMIC_ACQUIRE);
    for (;;) {
        const ULONGLONG extended = extendedTickCount(seen, GetTickCount());
        if (extended == seen || __atomic_compare_exchange_n(&last, &seen, extended, false,
                                                            __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return extended;
    }
}

namespace {

struct LocaleSearch {
    const wchar_t *name = nullptr;
    LCID found = 0;
};
thread_local LocaleSearch *localeSearch = nullptr;

bool sameName(const wchar_t *first, const wchar_t *second) {
    for (; *first != L'\0' && *second != L'\0'; ++first, ++second) {
        if (std::towlower(*first) != std::towlower(*second))
            return false;
    }
    return *first == *second;
}

// "ll-CC" for a locale, from its ISO 639 language and ISO 3166 country.
bool isoName(LCID locale, wchar_t (&name)[32]) {
    const int language = GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, 16);
    if (language <= 1)
        return false;
    name[language - 1] = L'-';
    return GetLocaleInfoW(locale, LOCALE_SISO3166CTRYNAME, name + language, 16) > 1;
}

BOOL CALLBACK matchLocale(LPWSTR hexLocale) {
    const LCID locale = LCID(std::wcstoul(hexLocale, nullptr, 16));
    wchar_t name[32];
    if (!isoName(locale, name))
        return TRUE;
    if (sameName(localeSearch->name, name)) {
        localeSearch->found = locale;
        return FALSE;
    }
    // A bare language is the locale of its default country, as Windows takes it.
    wchar_t *dash = std::wcschr(name, L'-');
    *dash = L'\0';
    if (SUBLANGID(LANGIDFROMLCID(locale)) == SUBLANG_DEFAULT &&
        sameName(localeSearch->name, name) && localeSearch->found == 0)
        localeSearch->found = locale;
    return TRUE;
}

} // namespace

LCID localeOfName(LPCWSTR localeName) {
    if (localeName == nullptr)
        return LOCALE_USER_DEFAULT;
    if (*localeName == L'\0')
        return LOCALE_INVARIANT;
    if (sameName(localeName, L"!x-sys-default-locale"))
        return LOCALE_SYSTEM_DEFAULT;
    LocaleSearch search;
    search.name = localeName;
    localeSearch = &search;
    EnumSystemLocalesW(matchLocale, LCID_SUPPORTED);
    localeSearch = nullptr;
    return search.found;
}

// CompareStringEx: QtCore's QString::localeAwareCompare (with the user's locale) and its
// collator (with a locale's BCP 47 name) compare with it. CompareStringW does the same
// comparison for the locale's LCID; a name no locale has and flags XP does not know fail
// as they would in CompareStringEx, and both callers take a failure as "equal".
int WINAPI compareStringEx(LPCWSTR localeName, DWORD flags, LPCWSTR first, int firstLength,
                           LPCWSTR second, int secondLength, LPNLSVERSIONINFO version,
                           LPVOID reserved, LPARAM sortHandle) {
    const LCID locale = localeOfName(localeName);
    if (locale == 0 || version != nullptr || reserved != nullptr || sortHandle != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CompareStringW(locale, flags, first, firstLength, second, secondLength);
}

namespace {

// The user's UI language as GetUserPreferredUILanguages names it: "ll-CC", or its LANGID
// in four hexadecimal digits.
bool userLanguageName(DWORD flags, wchar_t (&name)[32]) {
    const LANGID language = GetUserDefaultUILanguage();
    if (flags == MUI_LANGUAGE_ID) {
        constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
        for (int digit = 0; digit < 4; ++digit)
            name[digit] = kDigits[(language >> (12 - 4 * digit)) & 0xF];
        name[4] = L'\0';
        return true;
    }
    return flags == MUI_LANGUAGE_NAME && isoName(MAKELCID(language, SORT_DEFAULT), name);
}

} // namespace

// GetUserPreferredUILanguages: QtCore's system locale lists the UI languages with it
// (QLocale::uiLanguages). XP lets the user choose one UI language, which is the whole list;
// the sizes follow the function's protocol, which QtCore's caller relies on (a buffer too
// small fails with ERROR_INSUFFICIENT_BUFFER, none asks for the size).
BOOL WINAPI userPreferredUILanguages(DWORD flags, PULONG count, PZZWSTR buffer, PULONG size) {
    wchar_t name[32];
    if (count == nullptr || size == nullptr || !userLanguageName(flags, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONG needed = ULONG(std::wcslen(name)) + 2; // the list ends with an empty name
    if (buffer != nullptr && *size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (buffer != nullptr) {
        std::wmemcpy(buffer, name, needed - 1);
        buffer[needed - 1] = L'\0';
    }
    *count = 1;
    *size = needed;
    return TRUE;
}

// _wgetenv_s: QtCore's qEnvironmentVariable reads a variable with it, first for the size
// (no buffer) and then into a buffer of that size. XP's msvcrt.dll has no _s function;
// _wgetenv reads the same environment, and the results are those Microsoft documents.
int __cdecl wgetenvS(std::size_t *required, wchar_t *buffer, std::size_t count,
                     const wchar_t *name) {
    if (required == nullptr || (buffer == nullptr) != (count == 0)) {
        errno = EINVAL;
        return EINVAL;
    }
    *required = 0;
    if (buffer != nullptr)
        *buffer = L'\0';
    if (name == nullptr) {
        errno = EINVAL;
        return EINVAL;
    }
    const wchar_t *value = _wgetenv(name);
    if (value == nullptr)
        return 0;
    *required = std::wcslen(value) + 1;
    if (buffer == nullptr)
        return 0;
    if (*required > count)
        return ERANGE;
    std::wmemcpy(buffer, value, *required);
    return 0;
}

} // namespace fenwyn::windows_xp

// The import pointers and their resolvers, one per function (who calls it and what its
// fallback does are said above).
using TickCount64Function = ULONGLONG(WINAPI *)();
using CompareStringExFunction = int(WINAPI *)(LPCWSTR, DWORD, LPCWSTR, int, LPCWSTR, int,
                                              LPNLSVERSIONINFO, LPVOID, LPARAM);
using UILanguagesFunction = BOOL(WINAPI *)(DWORD, PULONG, PZZWSTR, PULONG);
using WgetenvSFunction = int(__cdecl *)(std::size_t *, wchar_t *, std::size_t, const wchar_t *);
using FileInformationExFunction = BOOL(WINAPI *)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
using FailFastFunction = void(WINAPI *)(PEXCEPTION_RECORD, PCONTEXT, DWORD);
using ItemFromParsingNameFunction = HRESULT(WINAPI *)(PCWSTR, void *, REFIID, void **);
using KnownFolderPathFunction = HRESULT(WINAPI *)(REFGUID, DWORD, HANDLE, PWSTR *);

namespace {
ULONGLONG WINAPI resolveTickCount64();
int WINAPI resolveCompareStringEx(LPCWSTR, DWORD, LPCWSTR, int, LPCWSTR, int, LPNLSVERSIONINFO,
                                  LPVOID, LPARAM);
BOOL WINAPI resolveUILanguages(DWORD, PULONG, PZZWSTR, PULONG);
int __cdecl resolveWgetenvS(std::size_t *, wchar_t *, std::size_t, const wchar_t *);
BOOL WINAPI resolveFileInformationEx(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
void WINAPI resolveFailFast(PEXCEPTION_RECORD, PCONTEXT, DWORD);
HRESULT WINAPI resolveItemFromParsingName(PCWSTR, void *, REFIID, void **);
HRESULT WINAPI resolveKnownFolderPath(REFGUID, DWORD, HANDLE, PWSTR *);
KnownFolderPathFunction knownFolderPath = resolveKnownFolderPath;
} // namespace

extern "C" {
TickCount64Function tickCount64Import __asm__("__imp__GetTickCount64@0") = resolveTickCount64;
CompareStringExFunction
    compareStringExImport __asm__("__imp__CompareStringEx@36") = resolveCompareStringEx;
UILanguagesFunction
    uiLanguagesImport __asm__("__imp__GetUserPreferredUILanguages@16") = resolveUILanguages;
WgetenvSFunction wgetenvSImport __asm__("__imp___wgetenv_s") = resolveWgetenvS;
FileInformationExFunction fileInformationExImport __asm__(
    "__imp__GetFileInformationByHandleEx@16") = resolveFileInformationEx;
FailFastFunction failFastImport __asm__("__imp__RaiseFailFastException@12") = resolveFailFast;
ItemFromParsingNameFunction itemFromParsingNameImport __asm__(
    "__imp__SHCreateItemFromParsingName@16") = resolveItemFromParsingName;

// Called directly, not through an import pointer.
HRESULT WINAPI knownFolderPathCall(REFGUID folder, DWORD flags, HANDLE token,
                                   PWSTR *path) __asm__("_SHGetKnownFolderPath@16");
HRESULT WINAPI knownFolderPathCall(REFGUID folder, DWORD flags, HANDLE token, PWSTR *path) {
    return __atomic_load_n(&knownFolderPath, __ATOMIC_ACQUIRE)(folder, flags, token, path);
}
}

namespace {

using namespace fenwyn::windows_xp;

ULONGLONG WINAPI resolveTickCount64() {
    return install(tickCount64Import, kKernel32, "GetTickCount64", tickCount64)();
}

int WINAPI resolveCompareStringEx(LPCWSTR localeName, DWORD flags, LPCWSTR first, int firstLength,
                                  LPCWSTR second, int secondLength, LPNLSVERSIONINFO version,
                                  LPVOID reserved, LPARAM sortHandle) {
    return install(compareStringExImport, kKernel32, "CompareStringEx", compareStringEx)(
        localeName, flags, first, firstLength, second, secondLength, version, reserved, sortHandle);
}

BOOL WINAPI resolveUILanguages(DWORD flags, PULONG count, PZZWSTR buffer, PULONG size) {
    return install(uiLanguagesImport, kKernel32, "GetUserPreferredUILanguages",
                   userPreferredUILanguages)(flags, count, buffer, size);
}

int __cdecl resolveWgetenvS(std::size_t *required, wchar_t *buffer, std::size_t count,
                            const wchar_t *name) {
    return install(wgetenvSImport, kMsvcrt, "_wgetenv_s", wgetenvS)(required, buffer, count, name);
}

BOOL WINAPI resolveFileInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                     LPVOID information, DWORD size) {
    return install(fileInformationExImport, kKernel32, "GetFileInformationByHandleEx",
                   noFileInformationByHandleEx)(file, kind, information, size);
}

void WINAPI resolveFailFast(PEXCEPTION_RECORD record, PCONTEXT context, DWORD flags) {
    install(failFastImport, kKernel32, "RaiseFailFastException", failFast)(record, context, flags);
}

HRESULT WINAPI resolveItemFromParsingName(PCWSTR name, void *context, REFIID interfaceId,
                                          void **item) {
    return install(itemFromParsingNameImport, kShell32, "SHCreateItemFromParsingName",
                   noItemFromParsingName)(name, context, interfaceId, item);
}

HRESULT WINAPI resolveKnownFolderPath(REFGUID folder, DWORD flags, HANDLE token, PWSTR *path) {
    return install(knownFolderPath, kShell32, "SHGetKnownFolderPath",
                   noKnownFolderPath)(folder, flags, token, path);
}

} // namespace
