#include "discovery/path_macros.h"
#include "discovery/sdk_catalog.h"

#include "qt_printers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <random>

using namespace fenwyn;

namespace {

QString text(const char *latin1) {
    return QString::fromLatin1(latin1);
}

struct ExpansionCase {
    const char *raw;
    const char *expanded;
};

// With VCInstallDir=D:\Tools\VC\ and VSInstallDir=D:\Tools\, as a Visual Studio prompt sets them.
template <size_t N> void expectExpansions(const ExpansionCase (&cases)[N]) {
    const QString vcInstallDir = installDirectory(text("D:\\Tools\\VC\\"));
    const QString vsInstallDir = installDirectory(text("D:\\Tools\\"));
    for (const ExpansionCase &c : cases)
        EXPECT_EQ(expandPathMacros(text(c.raw), vcInstallDir, vsInstallDir), text(c.expanded))
            << c.raw;
}

TEST(ExpandPathMacros, GivesTheUsableList) {
    const ExpansionCase cases[] = {
        {"$(VCInstallDir)ce\\include;$(VSInstallDir)sdk\\inc;",
         "D:\\Tools\\VC\\ce\\include;D:\\Tools\\sdk\\inc"},
        {"$(VCInstallDir)ce\\bin\\x86_arm;$(VCInstallDir)bin;$(PATH)",
         "D:\\Tools\\VC\\ce\\bin\\x86_arm;D:\\Tools\\VC\\bin;%PATH%"},
        {"$(VSInstallDir)..\\Shared\\bin", "D:\\Shared\\bin"},
        {"$(VCInstallDir)ce\\lib\\", "D:\\Tools\\VC\\ce\\lib"},
        {"$(VCInstallDir)ce\\lib\\;", "D:\\Tools\\VC\\ce\\lib\\"},
        {"$(VCInstallDir)lib;;", "D:\\Tools\\VC\\lib;"},
        {"$(vcinstalldir)ce\\include", "$(vcinstalldir)ce\\include"},
        {"$(VCINSTALLDIR)ce/include", "$(VCINSTALLDIR)ce\\include"},
        {"$(vsinstalldir)x;$(path)", "$(vsinstalldir)x;$(path)"},
        {"$(Path);$(VCInstallDIR)x", "$(Path);$(VCInstallDIR)x"}, // one letter's case is enough
        {"$(VCInstallDir)\\ce\\bin", "D:\\Tools\\VC\\ce\\bin"},
        {"$(WindowsSdkDir)include;$(FrameworkSDKDir)bin",
         "$(WindowsSdkDir)include;$(FrameworkSDKDir)bin"},
        {"$(PATH)", "%PATH%"},
        {"$(PATH);", "%PATH%"},
        {"$(VCInstallDir)ce/lib/ARMV4I", "D:\\Tools\\VC\\ce\\lib\\ARMV4I"},
        {"a;;b; c ;a", "a;;b; c ;a"},
        {"", ""},
    };
    expectExpansions(cases);
}

TEST(ExpandPathMacros, KeepsAUncPathInEveryEntry) {
    const ExpansionCase cases[] = {
        {"\\\\server\\share\\inc;\\\\server\\share\\inc2",
         "\\\\server\\share\\inc;\\\\server\\share\\inc2"},
        {"C:\\x;//server/share", "C:\\x;\\\\server\\share"},
        {"\\\\\\server;\\\\\\\\share", "\\\\server;\\\\share"},
        {"C:\\x\\\\\\y;z\\\\w", "C:\\x\\y;z\\w"},
    };
    expectExpansions(cases);
}

TEST(ExpandPathMacros, ReplacesInAFixedOrderAndRescansLaterSteps) {
    EXPECT_EQ(expandPathMacros(text("$(VCInstallDir)x"),
                               installDirectory(text("C:\\$(VSInstallDir)$(PATH)")),
                               installDirectory(text("E:\\vs"))),
              text("C:\\E:\\vs\\%PATH%\\x"));
    // What the last step puts in is not searched again.
    EXPECT_EQ(expandPathMacros(text("$(VSInstallDir)a"), installDirectory(text("C:\\vc")),
                               installDirectory(text("$(VCInstallDir)"))),
              text("$(VCInstallDir)\\a"));
}

TEST(CleanDirectoryList, ResolvesDotsLikeAWindowsPath) {
    const ExpansionCase cases[] = {
        {"a\\.\\b", "a\\b"},
        {"a\\b\\.", "a\\b"},
        {"D:\\Tools\\..\\Shared", "D:\\Shared"},
        {"..\\a", "..\\a"},
        {"a\\..\\..\\b", "..\\b"},
        {"C:\\..\\a", "C:\\..\\a"},
        {"C:\\a\\..", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:\\;", "C:\\"},
        {"C:", "C:"},
        {".\\C:\\", "C:\\"}, // a drive that cleaning leaves alone is a root too
        {"a\\..\\C:\\", "C:\\"},
        {"a\\..\\C:/", "C:\\"},
        {"a\\..\\C:", "C:"},
        {"a\\..\\C:;", "C:"},
        {".\\C:\\.", "C:"}, // the separator went with the "."
        {".\\C:\\.\\", "C:\\"},
        {"C:.\\", "C:"}, // the drive began the text without its separator: nothing to keep
        {"C:a\\..\\", "C:"},
        {"\\.\\:\\", "\\:\\"},
        {"/:", "\\:"}, // a drive, not a lone pair of separators
        {"\\", "\\"},
        {"\\\\", "\\"},
        {"//", "\\"},
        {"a\\..", "."},
        {".", "."},
        {"...\\.a\\..b", "...\\.a\\..b"},
        // segments that only start like "." or "..": names like any other
        {"C:\\tools\\.-\\bin", "C:\\tools\\.-\\bin"},
        {"C:\\tools\\..-\\bin", "C:\\tools\\..-\\bin"},
        {"C:\\tools\\.x\\..", "C:\\tools"},
        {"a\\.;b", "a\\.;b"}, // ';' is an ordinary character to the cleaning
        {"a;\\..\\b", "b"},
        {"x\\y\\..\\..\\..\\..", "..\\.."},
        {"/:a", "\\:a"}, // a separator before the colon still counts as a drive
        {"a\\.;", "a\\."},
        // one-character segments other than "." are names, whichever side of '.' they sort
        {"C:\\x\\-\\y; \\z;C:\\$\\w", "C:\\x\\-\\y; \\z;C:\\$\\w"},
        {"C:\\-\\..\\a", "C:\\a"},
    };
    for (const ExpansionCase &c : cases)
        EXPECT_EQ(cleanDirectoryList(text(c.raw)), text(c.expanded)) << c.raw;
}

// Where the tool's rules and QDir::cleanPath's meet (no leading pair, no run of
// separators after a ';'), the list must clean as Qt cleans it. On Windows, Qt knows
// drives and backslashes too.
TEST(CleanDirectoryList, AgreesWithQtsCleaningWhereTheRulesMeet) {
    std::mt19937 random(20261231);
#ifdef Q_OS_WIN
    const char alphabet[] = {'a', 'C', ':', '.', '.', '/', '\\', ';'};
#else
    const char alphabet[] = {'a', 'b', '.', '.', '/', '/', ';'};
#endif
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> length(1, 14);
    int compared = 0;
    for (int round = 0; round < 200000; ++round) {
        QString raw;
        for (int i = length(random); i > 0; --i)
            raw += QLatin1Char(alphabet[pick(random)]);
        QString slashed = raw;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (slashed.startsWith(QLatin1String("//")) || slashed.contains(QLatin1String(";//")))
            continue;
        QString expected = QDir::cleanPath(raw);
        if (expected.endsWith(QLatin1Char(';')))
            expected.chop(1);
        expected.replace(QLatin1Char('/'), QLatin1Char('\\'));
        ASSERT_EQ(cleanDirectoryList(raw), expected) << raw.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 100000);
}

} // namespace
