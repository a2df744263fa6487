// The POSIX host: a path and a name as the bytes typed, and the script written where
// the file system keeps permissions, owners, links, pipes, devices, extended attributes
// and flags.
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

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace fenwyn;

namespace {

QString latin1(const char *bytes) {
    return QString::fromLatin1(bytes);
}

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

// Each byte of a word becomes the character of the same value, and its file name is the
// one whose encoding gives those bytes back, or none at all; so is an installation path.
TEST(HostCommandWords, ReachTheFileSystemAsTheBytesThatWereTyped) {
    const QString cafe = QStringLiteral("Caf\u00e9");
    EXPECT_EQ(hostPath(latin1("Caf\xc3\xa9\\VC\\")), cafe + QStringLiteral("/VC/"));
    const char *const typed[] = {
        "fenwyn", "-script", "Caf\xc3\xa9.bat", "env.bat", "", "caf\xe9.bat", "\xff", "a\xc3"};
    const QList<CommandWord> words = hostCommandWords(int(std::size(typed)), typed);
    ASSERT_EQ(words.size(), qsizetype(std::size(typed)));
    EXPECT_EQ(words.at(2).text, QString::fromUtf8("Caf\xc3\x83\xc2\xa9.bat"));
    EXPECT_EQ(words.at(2).fileName, cafe + QStringLiteral(".bat"));
    EXPECT_EQ(words.at(3).fileName, latin1("env.bat"));
    EXPECT_EQ(words.at(4).text, QString());
    EXPECT_EQ(words.at(4).fileName, QString());
    for (qsizetype i = 5; i < words.size(); ++i) {
        SCOPED_TRACE(printers::quoted(typed[i]));
        EXPECT_EQ(words.at(i).text, latin1(typed[i])) << typed[i];
        EXPECT_EQ(words.at(i).fileName, std::nullopt) << typed[i];
        EXPECT_EQ(hostPath(latin1(typed[i])), std::nullopt) << typed[i];
    }
}

ino_t inodeOf(const QString &name) {
    struct stat status {};
    return stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : 0;
}

mode_t modeOf(const QString &name) {
    struct stat status {};
    lstat(QFile::encodeName(name).constData(), &status);
    return status.st_mode;
}

TEST_F(WriteFileContents, KeepsThePermissionBitsOfTheScriptItReplaces) {
    const mode_t mask = umask(0);
    umask(mask);
    struct Case {
        int before; // -1: no file yet
        mode_t after;
    } cases[] = {
        {-1, 0666 & ~mask}, // as any new file
        {0600, 0600},       // narrower than a new file
        {0666, 0666},       // wider than the umask leaves a new file
        {0751, 0751},
        {04755, 04755}, // set-user-ID, set-group-ID and sticky as the caller
                        // may set them
        {02750, 02750},
        {06711, 06711},
        {01644, 01644},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode before " << std::oct << c.before);
        QFile::remove(path("env.bat"));
        if (c.before >= 0) {
            write("env.bat", kOldContents);
            ASSERT_EQ(chmod(QFile::encodeName(path("env.bat")).constData(), mode_t(c.before)), 0);
        }
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written)
            << c.before;
        EXPECT_EQ(modeOf(path("env.bat")) & 07777, c.after) << c.before;
        EXPECT_EQ(contents("env.bat"), kScript) << c.before;
    }
    // A new file follows whatever umask is in force, one that takes nothing away too, also
    // one made where a link to nothing leads.
    ASSERT_TRUE(QFile::link(path("made.bat"), path("link.bat")));
    const struct {
        const char *name;
        const char *made;
    } names[] = {{"env.bat", "env.bat"}, {"link.bat", "made.bat"}};
    for (const auto &[name, made] : names) {
        for (const mode_t newFileMask : {mode_t(0), mode_t(027), mode_t(022)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(newFileMask));
            QFile::remove(path("env.bat"));
            QFile::remove(path("made.bat"));
            umask(newFileMask);
            const FileWriteResult result = writeFileContents(path(name), kScript);
            umask(mask);
            EXPECT_EQ(result, FileWriteResult::Written);
            EXPECT_EQ(modeOf(path(made)) & 07777, 0666 & ~newFileMask);
        }
    }
}

// Nothing to write is a write like any other: reserving no room succeeds, an old script
// is cut to nothing, a new one stays, empty.
TEST_F(WriteFileContents, WritesNothingAsItWritesAnyScript) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "there before" : "new");
        QFile::remove(path("env.bat"));
        if (before)
            write("env.bat", kOldContents);
        EXPECT_EQ(writeFileContents(path("env.bat"), QByteArray()), FileWriteResult::Written);
        EXPECT_EQ(contents("env.bat").toStdString(), "");
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")});
    }
}

// The script written is the same file: its owner and group stay whoever writes it.
TEST_F(WriteFileContents, KeepsTheOwnerOfTheScriptWhereTheCallerMayGiveIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    write("env.bat", kOldContents);
    const QByteArray name = QFile::encodeName(path("env.bat"));
    ASSERT_EQ(chown(name.constData(), 65534, 65534), 0);
    const ino_t before = inodeOf(path("env.bat"));
    EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written);
    EXPECT_EQ(inodeOf(path("env.bat")), before) << "the same file, written";
    struct stat status {};
    ASSERT_EQ(stat(name.constData(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
}

// Root writes past the bits, but not into a file that grants writing to no one: one write
// bit for anyone is enough.
TEST_F(WriteFileContents, LetsRootReplaceAFileThatSomeoneMayWrite) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root writes past the permission bits";
    struct Case {
        mode_t mode;
        FileWriteResult result;
    } cases[] = {
        {0200, FileWriteResult::Written},    {0020, FileWriteResult::Written},
        {0002, FileWriteResult::Written},    {0555, FileWriteResult::OpenFailed},
        {0000, FileWriteResult::OpenFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode);
        QFile::remove(path("env.bat"));
        write("env.bat", kOldContents);
        ASSERT_EQ(chmod(QFile::encodeName(path("env.bat")).constData(), c.mode), 0);
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), c.result) << c.mode;
        const bool written = c.result == FileWriteResult::Written;
        EXPECT_EQ(contents("env.bat"), written ? kScript : kOldContents) << c.mode;
        EXPECT_EQ(modeOf(path("env.bat")) & 07777, c.mode) << c.mode;
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")}) << c.mode;
    }
}

// The link stays a link and the file at its end gets the script; a relative target is
// taken from the link's own directory (not the current one, where a decoy waits), and
// ".." after a linked directory leads out of the directory linked to, as the kernel
// resolves it.
TEST_F(WriteFileContents, WritesWhereTheSymbolicLinksEnd) {
    struct Link {
        const char *name;
        const char *target;
    };
    struct Case {
        std::vector<Link> links;
        std::vector<const char *> existing; // files that hold the old script
        const char *script;                 // the name written to
        const char *end;                    // where the script must land
    };
    const std::string absolute = QFile::encodeName(path("real.bat")).toStdString();
    // The longest target a link can hold, one byte short of PATH_MAX.
    const std::string longest = "." + std::string(4086, '/') + "real.bat";
    const Case cases[] = {
        {{{"env.bat", "sub/real.bat"}}, {"sub/real.bat"}, "env.bat", "sub/real.bat"},
        {{{"env.bat", "sub/mid.bat"}, {"sub/mid.bat", "../real.bat"}},
         {"real.bat"},
         "env.bat",
         "real.bat"},
        {{{"sub/env.bat", "real.bat"}},
         {"sub/real.bat", "real.bat"},
         "sub/env.bat",
         "sub/real.bat"},
        {{{"sub/abs.bat", absolute.c_str()}, {"env.bat", "sub/abs.bat"}},
         {"real.bat"},
         "env.bat",
         "real.bat"},
        {{{"env.bat", "sub/new.bat"}}, {}, "env.bat", "sub/new.bat"}, // a link to nothing yet
        {{{"env.bat", "x"}}, {}, "env.bat", "x"},                     // the shortest text
        {{{"env.bat", "x"}}, {"x"}, "env.bat", "x"},
        {{{"up", "sub/deep"}, {"env.bat", "up/../real.bat"}},
         {"sub/real.bat"},
         "env.bat",
         "sub/real.bat"},
        {{{"env.bat", longest.c_str()}}, {"real.bat"}, "env.bat", "real.bat"},
    };
    const QString startedIn = QDir::currentPath();
    for (const Case &c : cases) {
        std::string row = std::string("written to ") + c.script;
        for (const Link &link : c.links)
            row += std::string(", ") + link.name + " -> " +
                   printers::excerpt(std::string(link.target));
        SCOPED_TRACE(row);
        QDir(directory.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(directory.filePath(QStringLiteral("sub/deep"))));
        ASSERT_TRUE(QDir::setCurrent(directory.path()));
        for (const Link &link : c.links)
            ASSERT_EQ(symlink(link.target, QFile::encodeName(path(link.name)).constData()), 0);
        for (const char *name : c.existing)
            write(name, kOldContents);
        const QStringList before = entries();

        EXPECT_EQ(writeFileContents(path(c.script), kScript), FileWriteResult::Written) << c.end;
        EXPECT_EQ(contents(c.end), kScript) << c.end;
        for (const char *name : c.existing) {
            if (std::strcmp(name, c.end) != 0) {
                EXPECT_EQ(contents(name), kOldContents) << name;
            }
        }
        for (const Link &link : c.links)
            EXPECT_TRUE(S_ISLNK(modeOf(path(link.name)))) << link.name;
        QStringList expected = before;
        if (c.existing.empty())
            expected += QString::fromLatin1(c.end);
        expected.sort();
        EXPECT_EQ(entries(), expected) << c.end;
    }
    QDir::setCurrent(startedIn);
}

// Linux follows at most 40 links in one name: a chain that long still leads to the file,
// made there if it is not there yet, and one more makes the name unusable, so nothing is
// written and no link is replaced.
TEST_F(WriteFileContents, FollowsAsManyLinksAsTheSystemDoes) {
    struct Case {
        int links;
        bool existing; // the file at the end of the chain is there before
        FileWriteResult result;
        QByteArray end; // what the file at the end of the chain holds afterwards
    } cases[] = {
        {40, true, FileWriteResult::Written, kScript},
        {41, true, FileWriteResult::OpenFailed, kOldContents},
        {40, false, FileWriteResult::Written, kScript},
        {41, false, FileWriteResult::OpenFailed, "<missing>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.links << " links to " << (c.existing ? "a file" : "nothing yet"));
        QDir(directory.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(directory.path()));
        if (c.existing)
            write("real.bat", kOldContents);
        QByteArray next = "real.bat";
        for (int i = 0; i < c.links; ++i) {
            const QByteArray name = "link" + QByteArray::number(i) + ".bat";
            ASSERT_EQ(
                symlink(next.constData(), QFile::encodeName(path(name.constData())).constData()),
                0);
            next = name;
        }
        EXPECT_EQ(writeFileContents(path(next.constData()), kScript), c.result) << c.links;
        EXPECT_EQ(contents("real.bat"), c.end) << c.links;
        for (int i = 0; i < c.links; ++i) {
            const QByteArray name = "link" + QByteArray::number(i) + ".bat";
            EXPECT_TRUE(S_ISLNK(modeOf(path(name.constData())))) << name.constData();
        }
        const bool madeOrKept = c.existing || c.result == FileWriteResult::Written;
        EXPECT_EQ(entries().size(), c.links + (madeOrKept ? 1 : 0)) << c.links;
    }
}

// A link may end at a name that is not text in the file-system encoding: the file there
// still gets the script, whether it is there yet or not, and the link stays a link.
TEST_F(WriteFileContents, WritesThroughALinkToANameThatIsNotText) {
    const QByteArray end = QFile::encodeName(directory.path()) + "/\xff.bat";
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "a file there before" : "no file there before");
        unlink(end.constData());
        QFile::remove(path("env.bat"));
        if (existing) {
            const int descriptor = open(end.constData(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(descriptor, 0);
            ASSERT_EQ(::write(descriptor, kOldContents.constData(), size_t(kOldContents.size())),
                      ssize_t(kOldContents.size()));
            close(descriptor);
        }
        ASSERT_EQ(symlink("\xff.bat", QFile::encodeName(path("env.bat")).constData()), 0);
        EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written)
            << existing;
        EXPECT_TRUE(S_ISLNK(modeOf(path("env.bat")))) << existing;
        char buffer[4096];
        const int descriptor = open(end.constData(), O_RDONLY);
        ASSERT_GE(descriptor, 0) << existing;
        const ssize_t length = read(descriptor, buffer, sizeof buffer);
        close(descriptor);
        const QByteArray written(buffer, int(std::max<ssize_t>(length, 0)));
        EXPECT_EQ(written, kScript) << existing;
        // Qt lists no name it cannot decode: what shows is all but the file at the end.
        EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")}) << existing;
    }
    unlink(end.constData());
}

TEST_F(WriteFileContents, WritesAPipeAsItIs) {
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    // A reader that is there already, so that opening the pipe to write does not wait.
    const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(writeFileContents(path("fifo"), kScript), FileWriteResult::Written);
    QByteArray received(4096, '\0');
    const ssize_t length = read(reader, received.data(), size_t(received.size()));
    close(reader);
    received.truncate(int(std::max<ssize_t>(length, 0)));
    EXPECT_EQ(received, kScript);
    EXPECT_TRUE(S_ISFIFO(modeOf(path("fifo"))));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("fifo")});
}

QByteArray rawContents(const QByteArray &name) {
    const int descriptor = open(name.constData(), O_RDONLY);
    if (descriptor < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    ssize_t length;
    while ((length = read(descriptor, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(length));
    close(descriptor);
    return bytes;
}

// Every name of a file with more than one sees the new script: the file is written in
// place, also where its name is as long as the file system takes.
TEST_F(WriteFileContents, WritesEveryNameOfAFileWithMoreThanOne) {
    for (const int length : {7, 249, 255}) {
        SCOPED_TRACE(testing::Message() << "a name of " << length << " bytes");
        QDir(directory.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(directory.path()));
        const std::string name = std::string(size_t(length) - 4, 'e') + ".bat";
        write(name.c_str(), kOldContents + kOldContents);
        ASSERT_EQ(link(QFile::encodeName(path(name.c_str())).constData(),
                       QFile::encodeName(path("other.bat")).constData()),
                  0);
        const ino_t before = inodeOf(path(name.c_str()));
        EXPECT_EQ(writeFileContents(path(name.c_str()), kScript), FileWriteResult::Written)
            << length;
        EXPECT_EQ(contents(name.c_str()), kScript) << length;
        EXPECT_EQ(contents("other.bat"), kScript) << length;
        EXPECT_EQ(inodeOf(path("other.bat")), before) << length;
        QStringList expected{QString::fromStdString(name), QStringLiteral("other.bat")};
        expected.sort();
        EXPECT_EQ(entries(), expected) << length;
    }
}

// A name relative to the current directory, with directories of its own or without,
// is written where it is, and only there.
TEST_F(WriteFileContents, WritesAScriptNamedFromTheCurrentDirectory) {
    ASSERT_TRUE(QDir().mkpath(directory.filePath(QStringLiteral("sub/deep"))));
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(directory.path()));
    for (const char *name : {"env.bat", "sub/env.bat", "sub/deep/env.bat", "./sub//env.bat"}) {
        write(name, kOldContents);
        const ino_t before = inodeOf(path(name));
        EXPECT_EQ(writeFileContents(QString::fromLatin1(name), kScript), FileWriteResult::Written)
            << name;
        EXPECT_EQ(contents(name), kScript) << name;
        EXPECT_EQ(inodeOf(path(name)), before) << name << ": the same file, written";
    }
    QDir::setCurrent(startedIn);
    EXPECT_EQ(
        entries(),
        (QStringList{QStringLiteral("env.bat"), QStringLiteral("sub"), QStringLiteral("sub/deep"),
                     QStringLiteral("sub/deep/env.bat"), QStringLiteral("sub/env.bat")}));
}

// A name as long as the file system takes is written like any other.
TEST_F(WriteFileContents, WritesAScriptWhoseNameIsAsLongAsTheSystemTakes) {
    for (const int length : {249, 250, 255}) {
        SCOPED_TRACE(testing::Message() << "a name of " << length << " bytes");
        QDir(directory.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(directory.path()));
        const std::string name = std::string(size_t(length) - 4, 'e') + ".bat";
        write(name.c_str(), kOldContents);
        const ino_t before = inodeOf(path(name.c_str()));
        EXPECT_EQ(writeFileContents(path(name.c_str()), kScript), FileWriteResult::Written)
            << length;
        EXPECT_EQ(contents(name.c_str()), kScript) << length;
        EXPECT_EQ(inodeOf(path(name.c_str())), before) << length << ": the same file, written";
        EXPECT_EQ(entries(), QStringList{QString::fromStdString(name)}) << length;
    }
}

// An access list in the kernel's layout (system.posix_acl_*): the owner, user 65534 and
// the mask with `granted`, the owning group and others with `others`.
QByteArray accessListNaming65534(quint16 granted, quint16 others) {
    struct Entry {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    const Entry entries[] = {
        {0x01, granted, 0xffffffff}, {0x02, granted, 65534},     {0x04, others, 0xffffffff},
        {0x10, granted, 0xffffffff}, {0x20, others, 0xffffffff},
    };
    QByteArray list("\x02\x00\x00\x00", 4);
    for (const Entry &entry : entries)
        list.append(reinterpret_cast<const char *>(&entry), sizeof entry);
    return list;
}

// The access list and the other extended attributes go with the script; a copy that
// dropped the named entry would give the owning group the mask's write access.
TEST_F(WriteFileContents, KeepsTheExtendedAttributesAndTheAccessList) {
    write("env.bat", kOldContents);
    const QByteArray name = QFile::encodeName(path("env.bat"));
    ASSERT_EQ(chmod(name.constData(), 0664), 0);
    // user::rw- user:65534:rw- group::r-- mask::rw- other::r--
    const QByteArray accessList = accessListNaming65534(6, 4);
    if (setxattr(name.constData(), "system.posix_acl_access", accessList.constData(),
                 size_t(accessList.size()), 0) != 0)
        GTEST_SKIP() << "the file system of the temporary directory keeps no access lists";
    // An empty value and one of zero bytes are values like any other.
    const struct {
        const char *name;
        QByteArray value;
    } attributes[] = {
        {"user.origin", "kept"},
        {"user.empty", ""},
        {"user.zeros", QByteArray(2, '\0')},
    };
    for (const auto &attribute : attributes)
        ASSERT_EQ(setxattr(name.constData(), attribute.name, attribute.value.constData(),
                           size_t(attribute.value.size()), 0),
                  0)
            << attribute.name;
    const ino_t before = inodeOf(path("env.bat"));

    EXPECT_EQ(writeFileContents(path("env.bat"), kScript), FileWriteResult::Written);
    EXPECT_EQ(contents("env.bat"), kScript);
    EXPECT_EQ(inodeOf(path("env.bat")), before);
    char value[256];
    const ssize_t listLength =
        getxattr(name.constData(), "system.posix_acl_access", value, sizeof value);
    EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(listLength, 0))), accessList);
    for (const auto &attribute : attributes) {
        const ssize_t length = getxattr(name.constData(), attribute.name, value, sizeof value);
        EXPECT_EQ(length, ssize_t(attribute.value.size())) << attribute.name;
        EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(length, 0))), attribute.value)
            << attribute.name;
    }
    EXPECT_EQ(modeOf(path("env.bat")) & 07777, mode_t(0664));
    EXPECT_EQ(this->entries(), QStringList{QStringLiteral("env.bat")});
}

// What a new file would take from its directory instead of the script: the directory's
// default access list naming another user gives the script nothing, since the script is
// the same file; its nodump flag stays; an append-only directory gets no file of its own.
TEST_F(WriteFileContents, TakesNothingFromTheDirectoryAndKeepsTheFilesFlags) {
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    const QByteArray shared = QFile::encodeName(path("shared"));
    write("shared/env.bat", kOldContents);
    const QByteArray name = QFile::encodeName(path("shared/env.bat"));
    ASSERT_EQ(chmod(name.constData(), 0640), 0);
    // user::rwx user:65534:rwx group::r-x mask::rwx other::r-x, as a default list.
    const QByteArray defaultList = accessListNaming65534(7, 5);
    if (setxattr(shared.constData(), "system.posix_acl_default", defaultList.constData(),
                 size_t(defaultList.size()), 0) != 0)
        GTEST_SKIP() << "the file system of the temporary directory keeps no access lists";
    const int file = open(name.constData(), O_RDONLY);
    ASSERT_GE(file, 0);
    int flags = 0;
    const bool flagged = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_NODUMP_FL, ioctl(file, FS_IOC_SETFLAGS, &flags) == 0);
    close(file);
    // Only root may make a directory append-only.
    const int directory = open(shared.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    int directoryFlags = 0;
    const bool appendOnly =
        ioctl(directory, FS_IOC_GETFLAGS, &directoryFlags) == 0 &&
        (directoryFlags |= FS_APPEND_FL, ioctl(directory, FS_IOC_SETFLAGS, &directoryFlags) == 0);

    EXPECT_EQ(writeFileContents(path("shared/env.bat"), kScript), FileWriteResult::Written);
    EXPECT_EQ(contents("shared/env.bat"), kScript);
    char value[256];
    EXPECT_LT(getxattr(name.constData(), "system.posix_acl_access", value, sizeof value), 0)
        << "an access list the script did not have";
    EXPECT_EQ(modeOf(path("shared/env.bat")) & 07777, mode_t(0640));
    const int written = open(name.constData(), O_RDONLY);
    int flagsAfter = 0;
    if (flagged && ioctl(written, FS_IOC_GETFLAGS, &flagsAfter) == 0) {
        EXPECT_NE(flagsAfter & FS_NODUMP_FL, 0) << "the nodump flag went";
    }
    close(written);
    if (appendOnly) {
        directoryFlags &= ~FS_APPEND_FL;
        ioctl(directory, FS_IOC_SETFLAGS, &directoryFlags);
    }
    close(directory);
    EXPECT_EQ(this->entries(),
              (QStringList{QStringLiteral("shared"), QStringLiteral("shared/env.bat")}));
}

// A new file whose write failed is removed by what it is, not by its name: one that was
// renamed meanwhile is removed under its new name, and what now has the old name stays.
TEST_F(WriteFileContents, RemovesOnlyTheFileItCreated) {
    const FileSteps &steps = hostFileSteps();
    const OpenedFile created = steps.create(path("env.bat"));
    ASSERT_EQ(created.kind, OpenedKind::CreatedFile);
    ASSERT_TRUE(QFile::rename(path("env.bat"), path("moved.bat")));
    write("env.bat", kOldContents);
    steps.removeCreated(created, path("env.bat"));
    steps.close(created.handle);
    EXPECT_EQ(contents("env.bat"), kOldContents);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("env.bat")});
}

// A name in /proc stands for a file the process has open: the file gets the script, even
// one whose name is gone, and nothing is made from the link's text ("... (deleted)").
TEST_F(WriteFileContents, WritesThroughTheNameOfAnOpenDescriptor) {
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "by its own name");
        const QByteArray name = QFile::encodeName(path("out.bat"));
        const int descriptor = open(name.constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        const QByteArray old = kOldContents + kOldContents;
        ASSERT_EQ(::write(descriptor, old.constData(), size_t(old.size())), ssize_t(old.size()));
        ASSERT_EQ(unlink(name.constData()), 0);
        const QString descriptorName = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
        QString target = descriptorName;
        if (throughLink) {
            ASSERT_TRUE(QFile::link(descriptorName, path("fd.bat")));
            target = path("fd.bat");
        }
        EXPECT_EQ(writeFileContents(target, kScript), FileWriteResult::Written) << throughLink;
        EXPECT_EQ(rawContents(QFile::encodeName(descriptorName)), kScript) << throughLink;
        close(descriptor);
        EXPECT_EQ(entries(), throughLink ? QStringList{QStringLiteral("fd.bat")} : QStringList{})
            << throughLink;
        QFile::remove(path("fd.bat"));
    }
}

TEST_F(WriteFileContents, WritesThePipeOfAnOpenDescriptor) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(writeFileContents(QStringLiteral("/proc/self/fd/%1").arg(ends[1]), kScript),
              FileWriteResult::Written);
    close(ends[1]);
    char buffer[4096];
    const ssize_t length = read(ends[0], buffer, sizeof buffer);
    close(ends[0]);
    EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(length, 0))), kScript);
    EXPECT_EQ(entries(), QStringList{});
}

// Devices made here with the numbers of the system's null and full devices: a test never
// writes to a name under /dev, where a faulty build run by root would replace the device.
TEST_F(WriteFileContents, WritesADeviceAsItIs) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may make a device node";
    struct Case {
        const char *name;
        unsigned minor;
        FileWriteResult result;
    } cases[] = {{"null.bat", 3, FileWriteResult::Written},
                 {"full.bat", 7, FileWriteResult::WriteFailed}};
    for (const Case &c : cases) {
        const QByteArray node = QFile::encodeName(path(c.name));
        ASSERT_EQ(mknod(node.constData(), S_IFCHR | 0666, makedev(1, c.minor)), 0) << c.name;
        EXPECT_EQ(writeFileContents(path(c.name), kScript), c.result) << c.name;
        EXPECT_TRUE(S_ISCHR(modeOf(path(c.name)))) << c.name;
    }
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("full.bat"), QStringLiteral("null.bat")}));
}

// An empty name, as "%OUT%" gives with OUT unset, opens nothing.
TEST_F(WriteFileContents, RefusesAnEmptyName) {
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(directory.path()));
    EXPECT_EQ(writeFileContents(QString(), kScript), FileWriteResult::OpenFailed);
    QDir::setCurrent(startedIn);
    EXPECT_EQ(entries(), QStringList{});
}

} // namespace
