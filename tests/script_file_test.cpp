// The script file: where it is written and where not, the name as typed, permissions,
// owners and users, descriptors, and what the file keeps of itself (its other names,
// attributes, Windows' attributes) because it is the same file, written.
#include "end_to_end.h"
#include "long_text.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>

#ifdef __linux__
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(configurationOf(defaultPlatform() + futurePlatform())) {}
};

TEST_F(Fenwyn, ReportsAScriptItCouldNotOpen) {
    const Case cases[] = {
        {{"-sdk", "Future SDK", "-script", "missing/env.bat"},
         "Could not open target script file\n",
         kStatusMinusOne},
        {{"-sdk", "Future SDK", "-script", "."},
         "Could not open target script file\n",
         kStatusMinusOne},
        // -script "%OUT%" with OUT unset: a caller that goes on to run the script must not
        // run an old one.
        {{"-sdk", "Future SDK", "-script", ""},
         "Could not open target script file\n",
         kStatusMinusOne},
        {{"-script", ""}, kDefaultNotice + "Could not open target script file\n", kStatusMinusOne},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
    EXPECT_EQ(names(), (Names{"Tools"})); // nothing written anywhere
}

// The same file name reaches the file system on every host, whatever its characters.
TEST_F(Fenwyn, WritesTheScriptOfTheNameTyped) {
    for (const char *name :
         {"caf\xc3\xa9.bat", "win\xc5\x82.bat", "\xe6\x9d\xb1.bat", " env.bat"}) {
        SCOPED_TRACE(printers::quoted(name));
        expectRun(run({"-sdk", "Future SDK", "-script", name}), {{name}, "", 0});
        EXPECT_SAME_TEXT(file(name), kFutureScript) << name;
    }
    EXPECT_SAME_TEXT(file("winl.bat"), "<missing>");
}

// Where no new file can be made beside the script (a directory the user may not write
// holding a script they may), the script is written in place. A script that its
// permission bits keep from being written is refused and kept, also to root.
TEST_F(Fenwyn, WritesTheScriptOnlyWhereItsPermissionsAllow) {
    if (kWindowsHost)
        GTEST_SKIP() << "a Windows directory has no permission bits";
    const QString locked = home.directory.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    writeFile("locked/env.bat", kOldScript);
    writeFile("locked/linked.bat", kOldScript);
    ASSERT_TRUE(QFile::link(QStringLiteral("locked/linked.bat"),
                            home.directory.filePath(QStringLiteral("into-locked.bat"))));
    writeFile("read-only.bat", kOldScript);
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions enterable =
        readable | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(
        QFile::setPermissions(home.directory.filePath(QStringLiteral("read-only.bat")), readable));
    writeFile("others-may.bat", kOldScript); // all but its owner may write it
    ASSERT_TRUE(QFile::setPermissions(home.directory.filePath(QStringLiteral("others-may.bat")),
                                      readable | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(locked, enterable));
    struct PermissionCase {
        const char *script;
        bool heldToPermissions; // as root: without the power to write past the bits
        std::string messages;
        int exitStatus;
        std::string after;
    };
    const std::string notOpened = "Could not open target script file\n";
    const PermissionCase cases[] = {
        {"locked/env.bat", true, "", 0, kFutureScript},
        {"into-locked.bat", true, "", 0, kFutureScript}, // from here to a script in there
        {"locked/new.bat", true, notOpened, kStatusMinusOne, "<missing>"},
        {"read-only.bat", false, notOpened, kStatusMinusOne, kOldScript},
        {"read-only.bat", true, notOpened, kStatusMinusOne, kOldScript},
        {"others-may.bat", true, notOpened, kStatusMinusOne, kOldScript},
    };
    for (const PermissionCase &c : cases) {
        SCOPED_TRACE(std::string(c.script) +
                     (c.heldToPermissions ? ", held to the permission bits" : ", as the caller"));
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", c.script};
        request.heldToPermissions = c.heldToPermissions;
        expectRun(home.run(request), {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
    }
    EXPECT_EQ(names("locked"), (Names{"env.bat", "linked.bat"}));
    EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("into-locked.bat"))).isSymLink());
    EXPECT_EQ(names(),
              (Names{"Tools", "into-locked.bat", "locked", "others-may.bat", "read-only.bat"}));
    QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
}

// One rule for every caller: a script that grants writing to no one is refused, also to
// an ordinary user who holds the power to override permissions (as root does); one with
// a write bit is left to what that power allows.
TEST_F(Fenwyn, RefusesAScriptWithNoWriteBitToACallerThatMayOverridePermissions) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home);
    const struct {
        const char *script;
        QFile::Permissions permissions;
        std::string messages;
        int exitStatus;
        std::string after;
    } cases[] = {
        {"read-only.bat", QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther,
         "Could not open target script file\n", kStatusMinusOne, kOldScript},
        {"owner-writes.bat",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
             QFile::ReadGroup | QFile::ReadOther,
         "", 0, kFutureScript},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(c.script, kOldScript);
        ASSERT_TRUE(QFile::setPermissions(home.directory.filePath(QString::fromLatin1(c.script)),
                                          c.permissions));
        expectRun(runAsNobody(home, "dac_override", c.script),
                  {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
    }
    EXPECT_EQ(names(), (Names{"Tools", "owner-writes.bat", "read-only.bat"}));
}

// A caller who may write someone else's script but not give a file to its owner writes
// it in place: the script keeps its owner, group and bits, as a shell's > keeps them.
// The same holds for a script the caller owns in a group they are not in.
TEST_F(Fenwyn, KeepsTheOwnerOfAScriptItCannotGiveANewFileTo) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home, QFile::WriteOther); // nobody may make a new file beside it
    const QString script = home.directory.filePath(QStringLiteral("shared.bat"));
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                                        QFile::ReadOther | QFile::WriteOther;
    const struct { unsigned owner, group; } cases[] = {{0, 0}, {65534, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << ", group " << c.group);
        QFile::remove(script);
        writeFile("shared.bat", kOldScript);
        ASSERT_TRUE(giveFileTo(script, c.owner, c.group));
        ASSERT_TRUE(QFile::setPermissions(script, everyone));
        expectRun(runAsNobody(home, "", "shared.bat"), {{"shared.bat"}, "", 0});
        EXPECT_SAME_TEXT(file("shared.bat"), kFutureScript) << c.owner;
        const QFileInfo after(script);
        EXPECT_EQ(after.ownerId(), c.owner);
        EXPECT_EQ(after.groupId(), c.group) << c.owner;
        EXPECT_EQ(after.permissions(), everyone) << c.owner;
        EXPECT_EQ(names(), (Names{"Tools", "shared.bat"})) << c.owner;
    }
}

// A directory the user may write and enter but not read cannot be opened to flush its
// entries: the script is replaced all the same, left as the system keeps it.
TEST_F(Fenwyn, ReplacesAScriptInADirectoryTheUserMayNotRead) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home);
    const QString unreadable = home.directory.filePath(QStringLiteral("unreadable"));
    ASSERT_TRUE(QDir().mkpath(unreadable));
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const QFile::Permissions writeAndEnter = QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::WriteUser | QFile::ExeUser | QFile::WriteGroup |
                                             QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther;
    const QString script = unreadable + QStringLiteral("/env.bat");
    for (const bool scriptBefore : {false, true}) {
        SCOPED_TRACE(scriptBefore ? "a script there before" : "none before");
        ASSERT_TRUE(QFile::setPermissions(unreadable, all));
        QFile::remove(script);
        if (scriptBefore) {
            writeFile("unreadable/env.bat", kOldScript);
            ASSERT_TRUE(giveFileTo(script, 65534, 65534));
        }
        ASSERT_TRUE(QFile::setPermissions(unreadable, writeAndEnter));
        expectRun(runAsNobody(home, "", "unreadable/env.bat"), {{"unreadable/env.bat"}, "", 0});
        ASSERT_TRUE(QFile::setPermissions(unreadable, all));
        EXPECT_SAME_TEXT(file("unreadable/env.bat"), kFutureScript) << scriptBefore;
        EXPECT_EQ(names("unreadable"), (Names{"env.bat"})) << scriptBefore;
    }
}

// With no standard input the first file the tool opens gets descriptor 0, a descriptor
// like any other: the script's directory, a script with a second name written in place,
// a device.
TEST_F(Fenwyn, WritesTheScriptWithStandardInputClosed) {
    if (kWindowsHost)
        GTEST_SKIP() << "a Windows process gets no standard input descriptor to close";
    writeFile("old.bat", kOldScript);
    writeFile("twin.bat", kOldScript);
    ASSERT_TRUE(home.hardLink("twin.bat", "other.bat"));
    // A device made here with the numbers of the system's null device, as root only.
    const bool device =
        runningAsRoot() &&
        makeCharacterDevice(home.directory.filePath(QStringLiteral("null.bat")), 1, 3);
    for (const char *script : {"new.bat", "old.bat", "twin.bat", "null.bat"}) {
        SCOPED_TRACE(script);
        if (!device && std::string(script) == "null.bat")
            continue;
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        request.closedStandardInput = true;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0) << script;
        expectRun(result, {{script}, "", 0});
    }
    for (const char *script : {"new.bat", "old.bat", "twin.bat", "other.bat"})
        EXPECT_SAME_TEXT(file(script), kFutureScript) << script;
    Names expected{"Tools", "new.bat", "old.bat", "other.bat", "twin.bat"};
    if (device)
        expected.push_back("null.bat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    if (device) {
        EXPECT_FALSE(QFileInfo(home.directory.filePath(QStringLiteral("null.bat"))).isFile());
    }
    // The first file opened gets descriptor 0: a script that grants writing to no one is
    // still refused to every caller, root included.
    writeFile("read-only.bat", kOldScript);
    ASSERT_TRUE(QFile::setPermissions(home.directory.filePath(QStringLiteral("read-only.bat")),
                                      QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup |
                                          QFile::ReadOther));
    ProcessRun readOnly;
    readOnly.arguments = {"-sdk", "Future SDK", "-script", "read-only.bat"};
    readOnly.closedStandardInput = true;
    expectRun(home.run(readOnly),
              {{"read-only.bat"}, "Could not open target script file\n", kStatusMinusOne});
    EXPECT_SAME_TEXT(file("read-only.bat"), kOldScript);
}

// A descriptor's name is written through as open() writes it: standard output here,
// named through /proc (where /dev/stdout leads) and through a link to that name beside
// the test. Neither the name nor the link is replaced.
TEST_F(Fenwyn, WritesTheScriptToAnOpenDescriptorAsItIs) {
    if (kWindowsHost)
        GTEST_SKIP() << "descriptors have no names on Windows";
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/1"),
                            home.directory.filePath(QStringLiteral("stdout.bat"))));
    for (const char *script : {"/proc/self/fd/1", "stdout.bat"}) {
        SCOPED_TRACE(script);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.standardOutput, kFutureScript) << script;
        expectRun(result, {{script}, "", 0});
        EXPECT_EQ(names(), (Names{"Tools", "stdout.bat"}));
        EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("stdout.bat"))).isSymLink());
    }
}

// The file the caller's standard output writes, named for the script (as /dev/stdout
// names it after `>> build.log`), gets the script as that output would: appended, and
// nothing of the log before it changed or cut.
TEST_F(Fenwyn, AppendsTheScriptToTheLogTheCallersOutputGoesTo) {
    if (kWindowsHost)
        GTEST_SKIP() << "descriptors have no names on Windows";
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/1"),
                            home.directory.filePath(QStringLiteral("stdout.bat"))));
    const std::string log = "the build so far\n" + std::string(5000, 'x') + "\n";
    for (const char *script : {"/proc/self/fd/1", "stdout.bat"}) {
        SCOPED_TRACE(script);
        writeFile("build.log", log);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        request.standardOutputAppendsTo =
            home.directory.filePath(QStringLiteral("build.log")).toStdString();
        expectRun(home.run(request), {{script}, "", 0});
        EXPECT_SAME_TEXT(file("build.log"), log + kFutureScript);
        EXPECT_EQ(names(), (Names{"Tools", "build.log", "stdout.bat"}));
    }
}

// A caller that closed its standard output leaves descriptor 1 to the script's own open:
// that is the script's file, written and cut as any other, not the caller's stream.
TEST_F(Fenwyn, WritesTheScriptThatTookTheNumberOfAClosedStandardOutput) {
    if (kWindowsHost)
        GTEST_SKIP() << "a Windows process has no descriptor numbers";
    for (const char *script : {"env.bat", "/proc/self/fd/1"}) {
        SCOPED_TRACE(script);
        writeFile("env.bat", kOldScript + std::string(3000, 'x'));
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        request.closedStandardOutput = true;
        const ProcessResult result = home.run(request);
        if (std::string(script) == "env.bat") {
            expectRun(result, {{script}, "", 0});
            EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
        } else {
            // Nothing is open there when the name is opened.
            expectRun(result, {{script}, "Could not open target script file\n", kStatusMinusOne});
            EXPECT_SAME_TEXT(file("env.bat"), kOldScript + std::string(3000, 'x'));
        }
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
    }
}

#ifdef __linux__

ino_t inodeOf(const QString &name) {
    struct stat status {};
    return stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : 0;
}

// What a script is besides its bytes stays, since it is the same file: its other names,
// its attributes and its flags, in a directory the user may not write or a sticky one.
TEST_F(Fenwyn, WritesTheSameFileAndKeepsWhatItIs) {
    const QString script = home.directory.filePath(QStringLiteral("env.bat"));
    writeFile("env.bat", kOldScript + std::string(3000, 'x')); // longer than the new one
    const QByteArray name = QFile::encodeName(script);
    if (setxattr(name.constData(), "user.origin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of the temporary directory keeps no attributes";
    ASSERT_TRUE(QFile::link(QStringLiteral("env.bat"),
                            home.directory.filePath(QStringLiteral("link.bat"))));
    ASSERT_EQ(
        link(name.constData(),
             QFile::encodeName(home.directory.filePath(QStringLiteral("second.bat"))).constData()),
        0);
    const ino_t before = inodeOf(script);
    for (const char *written : {"env.bat", "link.bat", "second.bat"}) {
        SCOPED_TRACE(written);
        expectRun(run({"-sdk", "Future SDK", "-script", written}), {{written}, "", 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << written;
        EXPECT_SAME_TEXT(file("second.bat"), kFutureScript) << written;
        EXPECT_EQ(inodeOf(script), before) << written;
        char origin[8] = {};
        EXPECT_EQ(getxattr(name.constData(), "user.origin", origin, sizeof origin), 4) << written;
        EXPECT_EQ(names(), (Names{"Tools", "env.bat", "link.bat", "second.bat"})) << written;
        EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("link.bat"))).isSymLink());
        writeFile("env.bat", kOldScript);
    }
}

#endif

// What Windows keeps of a script it replaces, and what it writes in place: a hidden
// script stays hidden, a script with two names changes under both, a name of 250
// characters is replaced as a short one is, and a read-only script is refused and kept.
TEST_F(Fenwyn, ReplacesAScriptKeepingWhatWindowsKeepsOfIt) {
    if (!kWindowsHost)
        GTEST_SKIP() << "file attributes are Windows'";
    constexpr unsigned long kReadOnly = 0x1, kHidden = 0x2; // FILE_ATTRIBUTE_*
    const std::string longName = std::string(246, 'e') + ".bat";
    for (const char *name : {"hidden.bat", "linked.bat", "read-only.bat", longName.c_str()})
        writeFile(name, kOldScript);
    ASSERT_TRUE(home.hardLink("linked.bat", "twin.bat"));
    ASSERT_TRUE(home.setAttributes("hidden.bat", kHidden));
    ASSERT_TRUE(home.setAttributes("read-only.bat", kReadOnly));
    struct AttributeCase {
        const char *script;
        std::string messages;
        int exitStatus;
        std::string after;
        unsigned long attributes; // of these two, what the script has afterwards
    };
    const AttributeCase cases[] = {
        {"hidden.bat", "", 0, kFutureScript, kHidden},
        {"linked.bat", "", 0, kFutureScript, 0},
        {longName.c_str(), "", 0, kFutureScript, 0},
        {"read-only.bat", "Could not open target script file\n", kStatusMinusOne, kOldScript,
         kReadOnly},
    };
    for (const AttributeCase &c : cases) {
        SCOPED_TRACE(printers::excerpt(std::string(c.script)));
        expectRun(run({"-sdk", "Future SDK", "-script", c.script}),
                  {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
        EXPECT_EQ(home.attributes(c.script) & (kReadOnly | kHidden), c.attributes) << c.script;
    }
    EXPECT_SAME_TEXT(file("twin.bat"), kFutureScript);
    Names expected = {"Tools", "hidden.bat", "linked.bat", "read-only.bat", "twin.bat", longName};
    std::sort(expected.begin(), expected.end());
    Names left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

} // namespace
