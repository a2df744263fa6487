// The fallbacks fenwyn.exe takes on Windows XP, held against what they stand in for: the
// system's own functions, which Wine has whatever Windows it is set to be.
#include "host/windows_compat.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using namespace fenwyn::windows_xp;

// Looks the function up in a DLL that is already loaded, as GetModuleHandleW loads nothing. Null
// means that the system lacks it, and the callers then skip the comparison with the system.
template <typename Function> Function systemFunction(const wchar_t *dll, const char *name) {
    const HMODULE module = GetModuleHandleW(dll);
    const FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    // The step through void (*)() keeps GCC's warning about casts between unlike function types
    // quiet, as that type counts as matching any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

TEST(WindowsXpTickCount, CountsEachWrapOfTheThirtyTwoBitCount) {
    // A tick below the low half of the last count is a wrap when it is lower by at least
    // 0x80000000, and otherwise an earlier reading that leaves the last count standing. From
    // 0xFFFFFFF0 to 0x10 is back by 0xFFFFFFE0, so the high part goes up by one and gives
    // 0x100000010; from 0x100000100 to 0xF0 is back by 0x10, so 0x100000100 stays.
    const struct {
        ULONGLONG last;
        DWORD tick;
        ULONGLONG expected;
    } cases[] = {
        {0, 0, 0},
        {0, 5, 5},
        {0x1000, 0x1001, 0x1001},
        {0xFFFFFFF0ULL, 0xFFFFFFFFUL, 0xFFFFFFFFULL},
        {0xFFFFFFF0ULL, 0x10, 0x100000010ULL},          // wrapped
        {0x2FFFFFFF0ULL, 0x5, 0x300000005ULL},          // wrapped again
        {0x200000010ULL, 0x20, 0x200000020ULL},         // the high part kept
        {0x80000000ULL, 0, 0x100000000ULL},             // back by half the range: a wrap
        {0x7FFFFFFFULL, 0, 0x7FFFFFFFULL},              // back by less: read earlier
        {0x100000100ULL, 0xF0, 0x100000100ULL},         // never below the last one
        {0x1FFFFFFFFULL, 0x7FFFFFFFUL, 0x27FFFFFFFULL}, // just past half, after a wrap
    };
    for (const auto &c : cases)
        EXPECT_EQ(extendedTickCount(c.last, c.tick), c.expected)
            << "last 0x" << std::hex << c.last << ", tick 0x" << c.tick;
}

TEST(WindowsXpTickCount, FollowsTheSystemCountWithoutGoingBack) {
    const ULONGLONG first = tickCount64();
    const DWORD system = GetTickCount();
    // The subtraction is modulo 2^32, so a wrap between the two readings does no harm: from
    // 0xFFFFFFFF to 5 counts as 6.
    EXPECT_LE(DWORD(system - DWORD(first)), 1000u);
    Sleep(20);
    const ULONGLONG second = tickCount64();
    // The system count moves in steps of some 10 to 16 ms, so a sleep of 20 may show as less. A
    // count that went back would make the unsigned difference huge and fail the upper bound.
    EXPECT_GE(second - first, 15u);
    EXPECT_LT(second - first, 5000u);
}

TEST(WindowsXpLocales, NamesGiveTheLcidsOfLocaleNameToLcid) {
    using NameToLcid = LCID(WINAPI *)(LPCWSTR, DWORD);
    const auto system = systemFunction<NameToLcid>(L"kernel32.dll", "LocaleNameToLCID");
    const wchar_t *names[] = {L"en-US", L"de-DE", L"fr-CA", L"ja-JP", L"sv-SE", L"pt-BR"};
    for (const wchar_t *name : names) {
        SCOPED_TRACE(testing::Message() << name);
        const LCID found = localeOfName(name);
        EXPECT_NE(found, 0u) << std::wstring(name).size();
        if (system != nullptr) {
            EXPECT_EQ(found, system(name, 0)) << found;
        }
    }
}

TEST(WindowsXpLocales, SpecialAndBareNames) {
    // Null, the empty name and the system default name are special values of the locale API. Case
    // does not matter, and a bare language stands for its default region, so en gives 0x0409 as
    // en-US does. An unknown name gives 0, and so does en- or en-USA: a bad region does not fall
    // back to the bare language.
    const struct {
        const wchar_t *name;
        LCID expected;
    } cases[] = {
        {nullptr, LOCALE_USER_DEFAULT},
        {L"", LOCALE_INVARIANT},
        {L"!x-sys-default-locale", LOCALE_SYSTEM_DEFAULT},
        {L"EN-us", 0x0409},
        {L"en", 0x0409},
        {L"de", 0x0407},
        {L"xx-YY", 0},
        {L"en-", 0},
        {L"en-USA", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(localeOfName(c.name), c.expected)
            << (c.name == nullptr ? L"(none)" : c.name) << " 0x" << std::hex << c.expected;
}

TEST(WindowsXpLocales, ComparesAsCompareStringEx) {
    using CompareEx =
        int(WINAPI *)(LPCWSTR, DWORD, LPCWSTR, int, LPCWSTR, int, LPNLSVERSIONINFO, LPVOID, LPARAM);
    const auto system = systemFunction<CompareEx>(L"kernel32.dll", "CompareStringEx");
    // With no flags the order is that of a dictionary and not of the character codes: abc comes
    // before ABC although 'a' (0x61) is above 'A' (0x41). The results for less, equal and greater
    // are 1, 2 and 3, which leaves 0 to mean failure.
    const struct {
        const wchar_t *locale;
        DWORD flags;
        const wchar_t *first;
        const wchar_t *second;
        int expected;
    } cases[] = {
        {nullptr, 0, L"apple", L"banana", CSTR_LESS_THAN},
        {nullptr, 0, L"banana", L"apple", CSTR_GREATER_THAN},
        {L"en-US", 0, L"same", L"same", CSTR_EQUAL},
        {L"en-US", 0, L"abc", L"ABC", CSTR_LESS_THAN},
        {L"en-US", NORM_IGNORECASE, L"abc", L"ABC", CSTR_EQUAL},
        {L"de-DE", NORM_IGNORECASE, L"Zebra", L"apfel", CSTR_GREATER_THAN},
        {L"", 0, L"a", L"b", CSTR_LESS_THAN},
        {L"xx-YY", 0, L"a", L"b", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.locale == nullptr ? L"(none)" : c.locale) << " 0x" << std::hex << c.flags
                     << " " << c.first << " " << c.second);
        // Cleared so that an error left by an earlier call cannot pass for one this call set.
        SetLastError(0);
        const int result =
            compareStringEx(c.locale, c.flags, c.first, -1, c.second, -1, nullptr, nullptr, 0);
        EXPECT_EQ(result, c.expected) << std::wstring(c.first).size();
        // The error is read before the system's function runs below, as that may set its own.
        if (c.expected == 0) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        }
        if (system != nullptr) {
            EXPECT_EQ(result,
                      system(c.locale, c.flags, c.first, -1, c.second, -1, nullptr, nullptr, 0));
        }
    }
}

struct LanguageList {
    BOOL ok = FALSE;
    DWORD error = 0;
    ULONG count = 0;
    // In wide characters, nulls included: the buffer's size going in, the size needed or used
    // coming out.
    ULONG size = 0;
    std::wstring text; // the buffer as it was filled, both terminating nulls included
};

// A template, as it takes both the fallback and a pointer to the system's function. The buffer
// holds 64 characters, so bufferSize must not be more when withBuffer is set.
template <typename Function>
LanguageList languageList(Function function, DWORD flags, ULONG bufferSize, bool withBuffer) {
    LanguageList list;
    wchar_t buffer[64];
    // The '#' marks what was not written: a size that is too large brings some of them into the
    // text.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    list.size = bufferSize;
    SetLastError(0);
    list.ok = function(flags, &list.count, withBuffer ? buffer : nullptr, &list.size);
    list.error = list.ok ? 0 : GetLastError();
    // The length is given because the text holds nulls; assigning the bare buffer would stop at
    // the first.
    if (list.ok && withBuffer)
        list.text.assign(buffer, list.size);
    return list;
}

TEST(WindowsXpUILanguages, TheUserDefaultLanguageAsGetUserPreferredUILanguagesGivesIt) {
    using Languages = BOOL(WINAPI *)(DWORD, PULONG, PZZWSTR, PULONG);
    const auto system = systemFunction<Languages>(L"kernel32.dll", "GetUserPreferredUILanguages");
    // An ID is four hex digits, so with the two nulls it needs 6 characters: 6 fits and 5 does
    // not. No buffer with a size of 0 asks for the size needed and succeeds.
    const struct {
        DWORD flags;
        ULONG bufferSize;
        bool withBuffer;
        bool fits;
    } cases[] = {
        {MUI_LANGUAGE_NAME, 64, true, true}, {MUI_LANGUAGE_NAME, 0, false, true},
        {MUI_LANGUAGE_NAME, 2, true, false}, {MUI_LANGUAGE_ID, 64, true, true},
        {MUI_LANGUAGE_ID, 0, false, true},   {MUI_LANGUAGE_ID, 6, true, true},
        {MUI_LANGUAGE_ID, 5, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags 0x" << std::hex << c.flags << std::dec << ", a buffer of "
                     << c.bufferSize << (c.withBuffer ? "" : " (none given)"));
        const LanguageList fallback =
            languageList(userPreferredUILanguages, c.flags, c.bufferSize, c.withBuffer);
        EXPECT_EQ(fallback.ok, c.fits) << c.flags << " " << c.bufferSize;
        EXPECT_EQ(fallback.error, c.fits ? 0 : DWORD(ERROR_INSUFFICIENT_BUFFER));
        if (c.fits) {
            EXPECT_EQ(fallback.count, 1u);
        }
        if (system == nullptr)
            continue;
        const LanguageList expected = languageList(system, c.flags, c.bufferSize, c.withBuffer);
        EXPECT_EQ(fallback.ok, expected.ok) << c.flags << " " << c.bufferSize;
        EXPECT_EQ(fallback.error, expected.error) << c.flags << " " << c.bufferSize;
        if (expected.ok) {
            EXPECT_EQ(fallback.count, expected.count);
            EXPECT_EQ(fallback.size, expected.size);
            EXPECT_TRUE(fallback.text == expected.text) << c.flags << " " << c.bufferSize;
        }
    }
}

TEST(WindowsXpUILanguages, ListsOneNameEndedTwice) {
    const LanguageList list = languageList(userPreferredUILanguages, MUI_LANGUAGE_NAME, 64, true);
    ASSERT_TRUE(list.ok);
    ASSERT_GE(list.size, 3u);
    EXPECT_EQ(list.text.size(), list.size);
    EXPECT_EQ(list.text[list.size - 1], L'\0');
    EXPECT_EQ(list.text[list.size - 2], L'\0');
    // For en-US the size is 7: five characters, then nulls at 5 and 6. The first null at size - 2
    // therefore means that no second name follows.
    EXPECT_EQ(list.text.find(L'\0'), list.size - 2);
    EXPECT_NE(list.text.find(L'-'), std::wstring::npos);
}

struct EnvironmentRead {
    int status = 0;
    std::size_t required = 0;
    std::wstring text; // the buffer up to its first null
};

template <typename Function>
EnvironmentRead readVariable(Function function, const wchar_t *name, std::size_t count,
                             bool withBuffer) {
    EnvironmentRead read;
    wchar_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Ends the text even if the function writes nothing, which then reads as 31 '#'. The largest
    // count in use is 31, so this last element stays out of the function's reach.
    buffer[31] = L'\0';
    // A value no case expects, so a size left unwritten shows.
    read.required = 12345;
    read.status = function(&read.required, withBuffer ? buffer : nullptr, count, name);
    if (withBuffer)
        read.text = buffer;
    return read;
}

class WindowsXpEnvironment : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_wputenv(L"FENWYN_COMPAT_VALUE=value"), 0);
        // An empty value removes the variable from the runtime's environment.
        ASSERT_EQ(_wputenv(L"FENWYN_COMPAT_UNSET="), 0);
    }
};

// Microsoft's runtime: the size with the null when asked with no buffer, ERANGE and an
// empty buffer when the buffer is short, 0 and a size of 0 for a variable that is not set.
// (Wine's msvcrt.dll answers a few of these differently, so the runtime is no reference.)
TEST_F(WindowsXpEnvironment, ReadsAsMicrosoftsWgetenvS) {
    const struct {
        const wchar_t *name;
        std::size_t count;
        bool withBuffer;
        EnvironmentRead expected;
    } cases[] = {
        {L"FENWYN_COMPAT_VALUE", 0, false, {0, 6, L""}},
        {L"FENWYN_COMPAT_VALUE", 6, true, {0, 6, L"value"}},
        {L"FENWYN_COMPAT_VALUE", 31, true, {0, 6, L"value"}},
        {L"FENWYN_COMPAT_VALUE", 5, true, {ERANGE, 6, L""}},
        {L"fenwyn_compat_value", 6, true, {0, 6, L"value"}},
        {L"FENWYN_COMPAT_UNSET", 0, false, {0, 0, L""}},
        {L"FENWYN_COMPAT_UNSET", 31, true, {0, 0, L""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", a buffer of " << c.count
                                        << (c.withBuffer ? "" : " (none given)"));
        const EnvironmentRead read = readVariable(wgetenvS, c.name, c.count, c.withBuffer);
        EXPECT_EQ(read.status, c.expected.status) << c.count;
        EXPECT_EQ(read.required, c.expected.required) << c.count;
        EXPECT_TRUE(read.text == c.expected.text) << c.count;
    }
}

TEST_F(WindowsXpEnvironment, RefusesWhatTheRuntimeRefuses) {
    // The size and the buffer start out filled, so the checks at the end show that they were
    // cleared.
    std::size_t required = 12345;
    wchar_t buffer[4] = L"abc";
    // Set to 0 before each call, so EINVAL can come from that call alone.
    errno = 0;
    EXPECT_EQ(wgetenvS(nullptr, buffer, 4, L"FENWYN_COMPAT_VALUE"), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(wgetenvS(&required, nullptr, 4, L"FENWYN_COMPAT_VALUE"), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(wgetenvS(&required, buffer, 0, L"FENWYN_COMPAT_VALUE"), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(wgetenvS(&required, buffer, 4, nullptr), EINVAL);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(required, 0u);
    EXPECT_EQ(buffer[0], L'\0');
}

// Called by their names, the functions go through the import pointers this build
// defines: to the system's function, or to the fallback where it takes them all.
TEST(WindowsXpImports, EachNameReachesAWorkingFunction) {
    const ULONGLONG ticks = GetTickCount64();
    EXPECT_LE(DWORD(GetTickCount() - DWORD(ticks)), 1000u);
    EXPECT_EQ(
        CompareStringEx(L"en-US", NORM_IGNORECASE, L"abc", -1, L"ABD", -1, nullptr, nullptr, 0),
        CSTR_LESS_THAN);
    ULONG count = 0;
    ULONG size = 0;
    EXPECT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size));
    EXPECT_GE(size, 3u);
    // This test is outside the fixture that sets the variable, so it sets it itself; value and its
    // null make 6 characters.
    ASSERT_EQ(_wputenv(L"FENWYN_COMPAT_VALUE=value"), 0);
    std::size_t required = 0;
    wchar_t buffer[8];
    EXPECT_EQ(_wgetenv_s(&required, buffer, 8, L"FENWYN_COMPAT_VALUE"), 0);
    EXPECT_EQ(required, 6u);
    EXPECT_TRUE(std::wstring(buffer) == L"value");
}

// Which of the two a build takes shows where the system has a function and the
// fallback fails: what is known of an open file, and a known folder.
TEST(WindowsXpImports, TakeTheFallbacksExactlyWhenTheBuildForcesThem) {
#ifdef FENWYN_FORCE_XP_FALLBACKS
    constexpr bool forced = true;
#else
    constexpr bool forced = false;
#endif
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    // Asking for no access is enough to query a file, and the running program is a file that is
    // sure to exist.
    const HANDLE file = CreateFileW(program, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILE_STANDARD_INFO standard{};
    SetLastError(0);
    const BOOL told =
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
    // Read before CloseHandle, which may set an error of its own.
    const DWORD error = GetLastError();
    CloseHandle(file);
    EXPECT_EQ(told == 0, forced);
    if (forced) {
        EXPECT_EQ(error, DWORD(ERROR_CALL_NOT_IMPLEMENTED));
    }

    // Not null at the start, so a null afterwards shows that the function stored it.
    PWSTR folder = reinterpret_cast<PWSTR>(1);
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    EXPECT_EQ(result, forced ? E_NOTIMPL : S_OK);
    EXPECT_EQ(folder == nullptr, forced);
    // The caller owns the string on success; for null this does nothing.
    CoTaskMemFree(folder);
}

} // namespace
