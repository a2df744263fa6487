#include "discovery/host_files.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

QString latin1(const char *bytes) {
    return QString::fromLatin1(bytes);
}

#ifdef Q_OS_WIN

TEST(HostPath, TakesAWindowsPathAsItIs) {
    EXPECT_EQ(hostPath(latin1("D:\\Tools\\VC\\")), latin1("D:\\Tools\\VC\\"));
    EXPECT_EQ(hostPath(latin1("vs9/VC\\")), latin1("vs9/VC\\"));
}

#else

TEST(HostPath, TurnsEveryBackslashIntoTheHostsSeparatorAndNothingElse) {
    struct Case {
        const char *windowsPath;
        const char *hostPath;
    } cases[] = {
        {"D:\\Tools\\VC\\", "D:/Tools/VC/"}, // no drive letter mapping: relative here
        {"/opt/vs9/VC\\", "/opt/vs9/VC/"},
        {"vs9\\\\VC", "vs9//VC"}, // runs are left to the file system
        {"C:\\Program Files (x86)\\", "C:/Program Files (x86)/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hostPath(latin1(c.windowsPath)), latin1(c.hostPath)) << c.windowsPath;
}

// The words and variables arrive widened byte for byte; the file system must be handed
// the name whose encoding gives those bytes back, or none at all.
TEST(HostFileName, ReachesTheFileSystemAsTheBytesThatWereTyped) {
    const QString cafe = QStringLiteral("Caf\u00e9");
    EXPECT_EQ(hostPath(latin1("Caf\xc3\xa9\\VC\\")), cafe + QStringLiteral("/VC/"));
    EXPECT_EQ(hostFileNameOfWord(latin1("Caf\xc3\xa9.bat"), 2), cafe + QStringLiteral(".bat"));
    EXPECT_EQ(hostFileNameOfWord(latin1("env.bat"), 2), latin1("env.bat"));
    for (const char *unnameable : {"caf\xe9.bat", "\xff", "a\xc3"}) {
        EXPECT_EQ(hostFileNameOfWord(latin1(unnameable), 2), std::nullopt) << unnameable;
        EXPECT_EQ(hostPath(latin1(unnameable)), std::nullopt) << unnameable;
    }
}

#endif

} // namespace
