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
    const OpenedFile created = steps.create(path("env.bat"));
    ASSERT_EQ(created.kind, OpenedKind::CreatedFile);
    steps.removeCreated(created, path("env.bat"));
    steps.close(created.handle);
    EXPECT_EQ(entries(), QStringList());
}

TEST_F(WriteFileContents, WritesADeviceAsItIs) {
    EXPECT_EQ(writeFileContents(QStringLiteral("NUL"), kScript), FileWriteResult::Written);
    EXPECT_EQ(writeFileContents(path("NUL"), kScript), FileWriteResult::Written);
    EXPECT_EQ(entries(), QStringList{});
}

std::wstring wideName(const QString &name) {
    return QDir::toNativeSeparators(name).toStdWString();
}

// A directory below the test's own deep enough that a name in it passes MAX_PATH, where
// only the \\?\ form reaches a file.
QString deepDirectory(const QTemporaryDir &below) {
    QString deep = below.path();
    while (QDir::toNativeSeparators(deep).size() < MAX_PATH)
        deep += QStringLiteral("/") + QString(40, QLatin1Char('d'));
    return QDir().mkpath(deep) ? deep : QString();
}

// The names in one directory, hidden and system files too.
QStringList namesIn(const QString &directory) {
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A name means in a directory past MAX_PATH what it means in a short one, as Windows
// reads it: a device is the device, trailing dots and spaces are no part of the name.
TEST_F(WriteFileContents, ReadsANameAsWindowsDoesWhateverItsLength) {
    const QString shallow = path("short");
    const QString deep = deepDirectory(directory);
    ASSERT_TRUE(QDir().mkpath(shallow));
    ASSERT_FALSE(deep.isEmpty());
    const struct {
        const char *typed;
        const char *made; // "" for none: the device
    } cases[] = {
        {"NUL", ""},
        {"nul", ""},
        {"env.bat.", "env.bat"},
        {"env.bat ", "env.bat"},
        {"env.bat. .", "env.bat"},
        {"env.bat", "env.bat"},
    };
    for (const QString &where : {shallow, deep}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (where == deep ? " (deep)" : " (short)"));
            const QString typed = where + QLatin1Char('/') + QString::fromLatin1(c.typed);
            EXPECT_EQ(writeFileContents(typed, kScript), FileWriteResult::Written);
            const std::string made = c.made;
            const QStringList found = namesIn(where);
            EXPECT_EQ(found.join(QLatin1Char('|')).toStdString(), made);
            for (const QString &name : found) {
                QFile file(where + QLatin1Char('/') + name);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == kScript)
                    << name.toStdString();
                file.close();
                file.remove();
            }
        }
    }
}

// Where the file system cannot reserve (Wine never can), the room asked about is that of
// the volume the open file is on, whatever the name says: here a name on no volume.
TEST_F(WriteFileContents, ChecksTheRoomOfTheVolumeTheOpenFileIsOn) {
    const struct {
        const char *what;
        qint64 size;
        bool fits;
    } cases[] = {
        {"a script's few bytes", 5954, true},
        {"more than any disk holds", qint64(1) << 60, false},
    };
    const FileSteps &steps = hostFileSteps();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const OpenedFile opened = steps.create(path("env.bat"));
        ASSERT_EQ(opened.kind, OpenedKind::CreatedFile);
        EXPECT_EQ(steps.reserve(opened.handle, QStringLiteral("Q:\\nowhere\\env.bat"), c.size),
                  c.fits);
        EXPECT_EQ(steps.size(opened.handle), 0);
        steps.removeCreated(opened, path("env.bat"));
        steps.close(opened.handle);
    }
    EXPECT_EQ(entries(), QStringList());
}

// What the first open answers, in one call where Windows lets it: a new file (this
// run's, which it may remove again), or the file there, also where another program holds
// it without letting it be removed; a second run meanwhile opens the new file too.
TEST_F(WriteFileContents, TellsANewFileFromTheOneThereInOneOpen) {
    const FileSteps &steps = hostFileSteps();
    const struct {
        const char *what;
        bool before;         // a file is there
        DWORD holderSharing; // another program holds it so, 0 for none
        OpenedKind first;
        OpenedKind second;   // a second run's, while the first holds its file
        OpenedKind existing; // the existing file's open after both
    } cases[] = {
        {"nothing there", false, 0, OpenedKind::CreatedFile, OpenedKind::ExistingFile,
         OpenedKind::ExistingFile},
        {"a file there", true, 0, OpenedKind::ExistingFile, OpenedKind::ExistingFile,
         OpenedKind::ExistingFile},
        {"held, removal shared", true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         OpenedKind::ExistingFile, OpenedKind::ExistingFile, OpenedKind::ExistingFile},
        {"held, removal not shared", true, FILE_SHARE_READ | FILE_SHARE_WRITE,
         OpenedKind::NameTaken, OpenedKind::NameTaken, OpenedKind::ExistingFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("env.bat"));
        if (c.before)
            write("env.bat", kOldContents);
        const HANDLE holder =
            c.holderSharing == 0 ? INVALID_HANDLE_VALUE
                                 : CreateFileW(wideName(path("env.bat")).c_str(), GENERIC_READ,
                                               c.holderSharing, nullptr, OPEN_EXISTING, 0, nullptr);
        const OpenedFile first = steps.create(path("env.bat"));
        EXPECT_EQ(first.kind, c.first);
        const OpenedFile second = steps.create(path("env.bat"));
        EXPECT_EQ(second.kind, c.second);
        const OpenedFile existing = steps.openExisting(path("env.bat"));
        EXPECT_EQ(existing.kind, c.existing);
        for (const OpenedFile &opened : {first, second, existing}) {
            if (opened.handle != kNoFileHandle)
                steps.close(opened.handle);
        }
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        EXPECT_EQ(contents("env.bat"), c.before ? kOldContents : QByteArray());
    }
}

// A lock another program holds, on any part of the file, is told at once and not
// waited for; once it lets go the lock is taken.
TEST_F(WriteFileContents, TriesTheLockWithoutWaiting) {
    const FileSteps &steps = hostFileSteps();
    const struct {
        const char *what;
        DWORD flags;
        DWORD from, length;
    } cases[] = {
        {"a shared lock on all of it", 0, 0, MAXDWORD},
        {"an exclusive lock on one byte", LOCKFILE_EXCLUSIVE_LOCK, 10, 1},
    };
    write("env.bat", kOldContents);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HANDLE holder = CreateFileW(wideName(path("env.bat")).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        OVERLAPPED at{};
        at.Offset = c.from;
        ASSERT_TRUE(LockFileEx(holder, c.flags | LOCKFILE_FAIL_IMMEDIATELY, 0, c.length, 0, &at));
        const OpenedFile opened = steps.openExisting(path("env.bat"));
        ASSERT_EQ(opened.kind, OpenedKind::ExistingFile);
        EXPECT_EQ(steps.tryLock(opened.handle), LockAnswer::HeldByAnother);
        UnlockFileEx(holder, 0, c.length, 0, &at);
        EXPECT_EQ(steps.tryLock(opened.handle), LockAnswer::Taken);
        EXPECT_TRUE(steps.stillNamed(opened.handle, path("env.bat")));
        steps.close(opened.handle);
        CloseHandle(holder);
    }
    EXPECT_EQ(contents("env.bat"), kOldContents);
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
        write("env.bat", kOldContents);
        ASSERT_TRUE(SetFileAttributesW(wideName(path("env.bat")).c_str(), attributes));
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written);
        EXPECT_EQ(contents("env.bat"), kScript) << attributes;
        EXPECT_EQ(attributesOf(path("env.bat")) & attributes, attributes);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")}) << attributes;
        SetFileAttributesW(wideName(path("env.bat")).c_str(), FILE_ATTRIBUTE_NORMAL);
        QFile::remove(path("env.bat"));
    }
}

TEST_F(WriteFileContents, KeepsTheNamedStreamsOfTheScriptItReplaces) {
    write("env.bat", kOldContents);
    const bool written = writeStream(path("env.bat:origin"), "downloaded");
    // Wine makes a file of that name instead.
    if (!written || entries() != QStringList{QStringLiteral("env.bat")})
        GTEST_SKIP() << "this file system holds no named streams";
    EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written);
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
                write(name.toLatin1().constData(), kOldContents);
            EXPECT_EQ(writeFileContents(directory.filePath(name), kScript),
                      FileWriteResult::Written)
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
    const QByteArray longer = kOldContents.repeated(4);
    struct Case {
        QByteArray before, after;
        const char *written; // the name given
    } cases[] = {
        {kOldContents, kScript, "env.bat"},
        {kScript, longer, "twin.bat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        write("env.bat", c.before);
        ASSERT_TRUE(CreateHardLinkW(wideName(path("twin.bat")).c_str(),
                                    wideName(path("env.bat")).c_str(), nullptr));
        EXPECT_EQ(writeFileContents(path(c.written), c.after), FileWriteResult::Written);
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
        FileWriteResult result;
        QByteArray after;
    } cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, FileWriteResult::Written, kScript},
        {FILE_SHARE_READ, FileWriteResult::OpenFailed, kOldContents},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shared as 0x" << std::hex << c.sharing);
        write("env.bat", kOldContents);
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
