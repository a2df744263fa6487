// The Windows host: a path taken as it is, and the script written where Windows keeps
// its attributes, named streams, long names, second names and sharing.
#include "qt_printers.h"
#include "write_file_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

using namespace fenwyn;

namespace {

QString latin1(const char *bytes) {
    return QString::fromLatin1(bytes);
}

TEST(HostPath, TakesAWindowsPathAsItIs) {
    EXPECT_EQ(hostPath(latin1("D:\\Tools\\VC\\")), latin1("D:\\Tools\\VC\\"));
    EXPECT_EQ(hostPath(latin1("vs9/VC\\")), latin1("vs9/VC\\"));
}

// A new file whose write failed is removed through its handle: nothing of it is left
// once it is closed.
TEST_F(WriteFileContents, RemovesTheNewFileItCreated) {
    const FileSteps &steps = hostFileSteps();
    const OpenedFile created = steps.open(path("env.bat"));
    ASSERT_EQ(created.kind, OpenedKind::CreatedFile);
    steps.removeCreated(created.handle, path("env.bat"));
    steps.close(created.handle);
    EXPECT_EQ(entries(), QStringList());
}

TEST_F(WriteFileContents, WritesADeviceAsItIs) {
    EXPECT_EQ(writeFileContents(QStringLiteral("NUL"), kScript), ScriptResult::Written);
    EXPECT_EQ(writeFileContents(path("NUL"), kScript), ScriptResult::Written);
    EXPECT_EQ(entries(), QStringList{});
}

std::wstring wideName(const QString &name) {
    return QDir::toNativeSeparators(name).toStdWString();
}

DWORD attributesOf(const QString &name) {
    return GetFileAttributesW(wideName(name).c_str());
}

BY_HANDLE_FILE_INFORMATION informationOf(const QString &name) {
    BY_HANDLE_FILE_INFORMATION information{};
    const HANDLE file = CreateFileW(wideName(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(file, &information);
        CloseHandle(file);
    }
    return information;
}

// The bytes of a file or of one of its named streams ("env.bat:origin"), which Qt does
// not open; "<missing>" when there is none.
QByteArray streamContents(const QString &name) {
    const HANDLE file = CreateFileW(wideName(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    QByteArray bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.truncate(int(got));
    return bytes;
}

bool writeStream(const QString &name, const QByteArray &bytes) {
    const HANDLE file =
        CreateFileW(wideName(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool complete =
        WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) != 0 &&
        written == DWORD(bytes.size());
    return CloseHandle(file) != 0 && complete;
}

// A new file that took the script's place would have none of these: Windows hides a
// file only when asked to.
TEST_F(WriteFileContents, KeepsTheAttributesOfTheScriptItReplaces) {
    for (const DWORD attributes :
         {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
        SCOPED_TRACE(testing::Message() << "attributes 0x" << std::hex << attributes);
        write("env.bat", kOldScript);
        ASSERT_TRUE(SetFileAttributesW(wideName(path("env.bat")).c_str(), attributes));
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), ScriptResult::Written);
        EXPECT_EQ(contents("env.bat"), kScript) << attributes;
        EXPECT_EQ(attributesOf(path("env.bat")) & attributes, attributes);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")}) << attributes;
        SetFileAttributesW(wideName(path("env.bat")).c_str(), FILE_ATTRIBUTE_NORMAL);
        QFile::remove(path("env.bat"));
    }
}

TEST_F(WriteFileContents, KeepsTheNamedStreamsOfTheScriptItReplaces) {
    write("env.bat", kOldScript);
    const bool written = writeStream(path("env.bat:origin"), "downloaded");
    // Wine makes a file of that name instead.
    if (!written || entries() != QStringList{QStringLiteral("env.bat")})
        GTEST_SKIP() << "this file system holds no named streams";
    EXPECT_EQ(writeFileContents(path("env.bat"), kScript), ScriptResult::Written);
    EXPECT_EQ(contents("env.bat"), kScript);
    EXPECT_EQ(streamContents(path("env.bat:origin")), "downloaded");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")});
}

// The new file's name is as long whatever the script's, so it fits wherever the script's
// does, and a name past MAX_PATH is reached all the same.
TEST_F(WriteFileContents, ReplacesAScriptOfTheLongestNames) {
    for (const int length : {250, 255}) {
        const QString name = QString(length - 4, QLatin1Char('e')) + QStringLiteral(".bat");
        ASSERT_GT(QDir::toNativeSeparators(directory.filePath(name)).size(), MAX_PATH) << length;
        for (const bool scriptBefore : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "a name of " << length << " characters"
                         << (scriptBefore ? ", a script there before" : ", none before"));
            if (scriptBefore)
                write(name.toLatin1().constData(), kOldScript);
            EXPECT_EQ(writeFileContents(directory.filePath(name), kScript), ScriptResult::Written)
                << length;
            EXPECT_EQ(contents(name.toLatin1().constData()), kScript) << length;
            EXPECT_EQ(entries(), QStringList{name}) << length;
        }
        QFile::remove(directory.filePath(name));
    }
}

// A new file would take the place of one name only, leaving the old script under the
// other; written in place, both names see the new script, as long or as short as it is.
TEST_F(WriteFileContents, WritesAScriptWithTwoNamesInPlace) {
    const QByteArray longer = kOldScript.repeated(4);
    struct Case {
        QByteArray before, after;
        const char *written; // the name given
    } cases[] = {
        {kOldScript, kScript, "env.bat"},
        {kScript, longer, "twin.bat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        write("env.bat", c.before);
        ASSERT_TRUE(CreateHardLinkW(wideName(path("twin.bat")).c_str(),
                                    wideName(path("env.bat")).c_str(), nullptr));
        EXPECT_EQ(writeFileContents(path(c.written), c.after), ScriptResult::Written);
        EXPECT_EQ(contents("env.bat"), c.after) << c.written;
        EXPECT_EQ(contents("twin.bat"), c.after) << c.written;
        EXPECT_EQ(informationOf(path("env.bat")).nNumberOfLinks, DWORD(2)) << c.written;
        EXPECT_EQ(entries(), (QStringList{QStringLiteral("env.bat"), QStringLiteral("twin.bat")}));
        QFile::remove(path("env.bat"));
        QFile::remove(path("twin.bat"));
    }
}

// A script another program holds open without letting it be removed cannot be replaced:
// it is written in place where that program lets others write it, and otherwise refused
// and kept.
TEST_F(WriteFileContents, WritesAScriptHeldOpenInPlaceWhereItsHolderLetsIt) {
    struct Case {
        DWORD sharing; // what the holder lets others do
        ScriptResult result;
        QByteArray after;
    } cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, ScriptResult::Written, kScript},
        {FILE_SHARE_READ, ScriptResult::OpenFailed, kOldScript},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shared as 0x" << std::hex << c.sharing);
        write("env.bat", kOldScript);
        const HANDLE holder = CreateFileW(wideName(path("env.bat")).c_str(), GENERIC_READ,
                                          c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), c.result) << c.sharing;
        CloseHandle(holder);
        EXPECT_EQ(contents("env.bat"), c.after) << c.sharing;
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")}) << c.sharing;
    }
}

} // namespace
