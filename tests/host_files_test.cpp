// What the host layer does alike on every host: the directory of a name, and a script
// written whole in place, or refused where it may not be written.
#include "host/directory_of.h"
#include "qt_printers.h"
#include "write_file_contents.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

// A new script's name is flushed in its own directory, also for a script just below the
// root directory, which no test may write into.
TEST(DirectoryOf, GivesTheDirectoryANameIsIn) {
    struct Case {
        const char *path;
        const char *directory;
    } cases[] = {
        {"/env.bat", "/"},
        {"/dir/env.bat", "/dir"},
        {"/dir/sub/env.bat", "/dir/sub"},
        {"env.bat", "."},
        {"sub/env.bat", "sub"},
        {"./env.bat", "."},
        {"sub//env.bat", "sub/"},
        {"/", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(directoryOf(c.path), QByteArray(c.directory)) << c.path;
}

TEST_F(WriteFileContents, PutsTheWholeScriptInPlaceAndLeavesNothingElse) {
    struct Case {
        const char *before; // nullptr: no file yet
    } cases[] = {{nullptr}, {"x"}, {"a longer script than the new one\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before == nullptr ? std::string("no file before")
                                         : "before: " + printers::quoted(c.before));
        if (c.before != nullptr)
            write("env.bat", QByteArray(c.before).repeated(200));
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written);
        EXPECT_EQ(contents("env.bat"), kScript);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")});
        QFile::remove(path("env.bat"));
    }
}

// Read-only as the host has it: no write bit on POSIX, the read-only attribute on
// Windows. The check is the tool's own: root writes past the bits, and Windows (Wine
// too) lets a read-only file be replaced.
TEST_F(WriteFileContents, RefusesAFileThatMayNotBeWrittenAndLeavesItAsItWas) {
    write("env.bat", kOldContents);
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path("env.bat"), readOnly));
    const QFile::Permissions before = QFile::permissions(path("env.bat"));
    EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::OpenFailed);
    EXPECT_EQ(contents("env.bat"), kOldContents);
    EXPECT_EQ(QFile::permissions(path("env.bat")), before);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")});
}

} // namespace
