/*
 * Checks hostPath against a table of Windows paths and expected results, with rows chosen at
 * compile time because the separator depends on the host.
 */
#include "discovery/host_paths.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

TEST(HostPath, TurnsEveryBackslashIntoTheHostsSeparatorAndNothingElse) {
    struct Case {
        const char *windowsPath;
        const char *hostPath;
    } cases[] = {
#ifdef Q_OS_WIN
        {"D:\\Tools\\VC\\", "D:\\Tools\\VC\\"},
#else
        {"D:\\Tools\\VC\\", "D:/Tools/VC/"}, // no drive letter mapping: relative here
        {"/opt/vs9/VC\\", "/opt/vs9/VC/"},
        {"vs9\\\\VC", "vs9//VC"}, // runs are left to the file system
        {"C:\\Program Files (x86)\\", "C:/Program Files (x86)/"},
#endif
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed path tells which
    // row failed.
    for (const Case &c : cases)
        EXPECT_EQ(hostPath(QString::fromLatin1(c.windowsPath)), QString::fromLatin1(c.hostPath))
            << c.windowsPath;
}

} // namespace
