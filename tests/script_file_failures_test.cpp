// The script file when writing it fails or is cut short: a full device, a file-size
// limit, the file system's own failures (made by the fault shim), a disk that runs out,
// stop signals while it is written, a name swapped by another user, and a second run
// writing the same script.
#include "end_to_end.h"
#include "long_text.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#ifdef FENWYN_FAULT_SHIM
#include <chrono>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

// Said once a wait for the script has lasted half a second.
const std::string kWaitLine =
    "Another program holds the script file, waiting for it: \"env.bat\" \n";

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(configurationOf(futurePlatform())) {}
};

// A device made here with the numbers of the system's full device: a test never writes to
// a name under /dev, where a faulty build run by root would replace the device.
TEST_F(Fenwyn, ReportsAScriptItCouldNotWriteCompletely) {
    if (kWindowsHost)
        GTEST_SKIP() << "no device nodes on Windows";
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may make a device node";
    ASSERT_TRUE(makeCharacterDevice(home.directory.filePath(QStringLiteral("full.bat")), 1, 7));
    // A small script fails when it is flushed on closing, a large one in the write itself.
    const Case cases[] = {
        {{"-sdk", "Future SDK", "-script", "full.bat"},
         "Could not write target script file\n",
         kStatusMinusOne},
        {{"-sdk", "Long SDK", "-script", "full.bat"},
         "Could not write target script file\n",
         kStatusMinusOne},
    };
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Long SDK", "5", QByteArray("C:\\include;").repeated(700),
                                QByteArray("C:\\library;").repeated(700),
                                QByteArray("C:\\bin;").repeated(1000)) +
                       "</R>");
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
    expectRun(run(cases[0].arguments, {"QT_FATAL_WARNINGS="}),
              {{"full.bat"}, "Could not write target script file\n", 1});
    EXPECT_EQ(names(), (Names{"Tools", "full.bat"}));
}

// A file-size limit cuts a write short: write() returns the bytes it could put in, with
// no error, and a flush on closing fails. The signal the limit raises is left as a shell
// leaves it, so it would end a tool that did not ignore it.
TEST_F(Fenwyn, KeepsTheOldScriptWhenTheNewOneCouldNotBeWrittenWhole) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    // Each line of the wide script stays short, its whole is more than QFile buffers.
    const QByteArray list = QByteArray("C:\\include;").repeated(600);
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Wide SDK", "5", list, list, list) + "</R>");
    struct LimitCase {
        const char *sdk;
        unsigned long long fileSizeLimit;
    } cases[] = {
        {"Future SDK", 50},  // waits in the buffer, cut short when flushed on closing
        {"Wide SDK", 16384}, // written at once and cut short
        // One byte short: the last byte is left for a write of its own, which fails.
        {"Future SDK", kFutureScript.size() - 1},
    };
    // Names as long as the file system takes leave no room for a longer name beside them.
    const std::string names249 = std::string(245, 'e') + ".bat";
    const std::string names255 = std::string(251, 'e') + ".bat";
    for (const std::string &script : {std::string("env.bat"), names249, names255}) {
        for (const LimitCase &c : cases) {
            for (const bool scriptBefore : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << c.sdk << " limited to " << c.fileSizeLimit << " bytes, a name of "
                             << script.size() << " bytes"
                             << (scriptBefore ? ", a script there before" : ", none before"));
                QFile::remove(home.directory.filePath(QString::fromStdString(script)));
                if (scriptBefore)
                    writeFile(script.c_str(), kOldScript);
                ProcessRun request;
                request.arguments = {"-sdk", c.sdk, "-script", script};
                request.fileSizeLimit = c.fileSizeLimit;
                const ProcessResult result = home.run(request);
                EXPECT_EQ(result.signal, 0) << c.sdk;
                expectRun(result,
                          {{c.sdk}, "Could not write target script file\n", kStatusMinusOne});
                EXPECT_SAME_TEXT(file(script.c_str()), scriptBefore ? kOldScript : "<missing>")
                    << c.sdk << " " << script.size();
                const Names left = scriptBefore ? Names{"Tools", script} : Names{"Tools"};
                EXPECT_EQ(names(), left) << c.sdk << " " << script.size();
            }
        }
    }
}

// In a directory the caller may not write, the script is written in place, but only once
// there is room for all of it: a file-size limit fails before the old script changes.
TEST_F(Fenwyn, KeepsTheOldScriptInALockedDirectoryWhenTheNewOneDoesNotFit) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    const QString locked = home.directory.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const std::string longOld = kOldScript + std::string(100, 'x'); // longer than the limit
    const QFile::Permissions enterable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                         QFile::ExeUser | QFile::ReadOther | QFile::ExeOther;
    const unsigned long long needed = kFutureScript.size();
    const struct {
        std::string before;
        unsigned long long fileSizeLimit;
    } cases[] = {{kOldScript, 50},         {longOld, 50},
                 {kOldScript, needed - 1}, {kOldScript, needed},
                 {longOld, needed},        {kOldScript, 100000}}; // far above: no nearer to failing
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << printers::excerpt(c.before) << " there before, limited to "
                     << c.fileSizeLimit << " bytes");
        QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
        writeFile("locked/env.bat", c.before);
        ASSERT_TRUE(QFile::setPermissions(locked, enterable));
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "locked/env.bat"};
        request.fileSizeLimit = c.fileSizeLimit;
        request.heldToPermissions = true;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0);
        // A file may grow to the limit and no further, whatever it held before.
        const bool fits = c.fileSizeLimit >= needed;
        expectRun(result, {{std::to_string(c.fileSizeLimit)},
                           fits ? "" : "Could not write target script file\n",
                           fits ? 0 : kStatusMinusOne});
        EXPECT_SAME_TEXT(file("locked/env.bat"), fits ? kFutureScript : c.before)
            << c.fileSizeLimit;
        EXPECT_EQ(names("locked"), (Names{"env.bat"}));
    }
    QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
}

// Through symbolic links the same holds for the file where they end, and the links stay.
TEST_F(Fenwyn, KeepsTheOldScriptBehindLinksWhenTheNewOneCouldNotBeWrittenWhole) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    ASSERT_TRUE(QDir().mkpath(home.directory.filePath(QStringLiteral("sub"))));
    writeFile("sub/real.bat", kOldScript);
    const QString absolute = home.directory.filePath(QStringLiteral("sub/real.bat"));
    const struct {
        const char *name;
        QString target;
    } links[] = {
        {"relative.bat", QStringLiteral("sub/real.bat")},
        {"sub/absolute.bat", absolute},
        {"chained.bat", QStringLiteral("sub/absolute.bat")},
    };
    for (const auto &link : links)
        ASSERT_TRUE(
            QFile::link(link.target, home.directory.filePath(QString::fromLatin1(link.name))));
    for (const auto &link : links) {
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", link.name};
        request.fileSizeLimit = 50;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0) << link.name;
        expectRun(result, {{link.name}, "Could not write target script file\n", kStatusMinusOne});
        EXPECT_SAME_TEXT(file("sub/real.bat"), kOldScript) << link.name;
        for (const auto &kept : links)
            EXPECT_TRUE(
                QFileInfo(home.directory.filePath(QString::fromLatin1(kept.name))).isSymLink())
                << link.name << " " << kept.name;
        EXPECT_EQ(names(), (Names{"Tools", "chained.bat", "relative.bat", "sub"})) << link.name;
        EXPECT_EQ(names("sub"), (Names{"absolute.bat", "real.bat"})) << link.name;
    }
}

#ifdef FENWYN_FAULT_SHIM

// Each failure the file system can give, for a script that is there and for one that is
// not: what the user is told and what the name holds after. A failure seen before the
// first byte changes leaves the old script byte for byte; one seen after it (a failed
// flush) is reported all the same. A new script whose write failed is removed again.
TEST_F(Fenwyn, KeepsTheOldScriptWhenTheFileSystemFails) {
    const std::string notWritten = "Could not write target script file\n";
    const std::string notOpened = "Could not open target script file\n";
    const std::string old = kOldScript;
    const std::string missing = "<missing>";
    struct Outcome {
        std::string messages; // none: status 0, else -1
        std::string after;    // what env.bat holds after the run
    };
    struct FaultCase {
        const char *what;
        std::vector<std::string> environment;
        Outcome withScript;    // env.bat was there
        Outcome withoutScript; // it was not
    };
    const Outcome written{"", kFutureScript};
    const FaultCase cases[] = {
        // An existing script is opened, not created.
        {"no room for a new file",
         faults("env.bat", {"FENWYN_FAULT_CREATE=28"}),
         written,
         {notWritten, missing}},
        {"quota reached on creating",
         faults("env.bat", {"FENWYN_FAULT_CREATE=122"}),
         written,
         {notWritten, missing}},
        {"disk error on creating",
         faults("env.bat", {"FENWYN_FAULT_CREATE=5"}),
         written,
         {notWritten, missing}},
        // Not a failure of the disk: the name, not the write, is at fault.
        {"name too long",
         faults("env.bat", {"FENWYN_FAULT_CREATE=36"}),
         written,
         {notOpened, missing}},
        {"key of the directory not loaded",
         faults("env.bat", {"FENWYN_FAULT_CREATE=126"}),
         written,
         {notOpened, missing}},
        {"full disk",
         faults("env.bat", {"FENWYN_FAULT_RESERVE=28"}),
         {notWritten, old},
         {notWritten, missing}},
        {"quota",
         faults("env.bat", {"FENWYN_FAULT_RESERVE=122"}),
         {notWritten, old},
         {notWritten, missing}},
        {"too large for the file system",
         faults("env.bat", {"FENWYN_FAULT_RESERVE=27"}),
         {notWritten, old},
         {notWritten, missing}},
        // A lasting error is not tried again and again.
        {"disk error on writing",
         faults("env.bat", {"FENWYN_FAULT_WRITE=5"}),
         {notWritten, old},
         {notWritten, missing}},
        {"no device on writing",
         faults("env.bat", {"FENWYN_FAULT_WRITE=19"}),
         {notWritten, old},
         {notWritten, missing}},
        {"a write that takes nothing",
         faults("env.bat", {"FENWYN_FAULT_WRITE_NOTHING=1"}),
         {notWritten, old},
         {notWritten, missing}},
        // After the bytes are written: reported all the same.
        {"error on flushing",
         faults("env.bat", {"FENWYN_FAULT_FSYNC=5"}),
         {notWritten, kFutureScript},
         {notWritten, missing}},
        // Closed last: nothing is taken back after it.
        {"error on closing",
         faults("env.bat", {"FENWYN_FAULT_CLOSE=5"}),
         {notWritten, kFutureScript},
         {notWritten, kFutureScript}},
        // Only a new script's name needs its directory flushed.
        {"disk error flushing the directory",
         faults("", {"FENWYN_FAULT_DIRECTORY_FSYNC=5"}),
         written,
         {notWritten, missing}},
        {"no such flush of the directory", faults("", {"FENWYN_FAULT_DIRECTORY_FSYNC=22"}), written,
         written},
    };
    for (const FaultCase &c : cases) {
        for (const bool scriptBefore : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (scriptBefore ? ", a script there before" : ", none before"));
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript);
            const Outcome &expected = scriptBefore ? c.withScript : c.withoutScript;
            const ProcessResult result =
                run({"-sdk", "Future SDK", "-script", "env.bat"}, c.environment);
            expectRun(
                result,
                {{c.what}, expected.messages, expected.messages.empty() ? 0 : kStatusMinusOne});
            EXPECT_SAME_TEXT(file("env.bat"), expected.after) << c.what << " " << scriptBefore;
            EXPECT_EQ(names(),
                      (expected.after == missing ? Names{"Tools"} : Names{"Tools", "env.bat"}))
                << c.what << " " << scriptBefore;
        }
    }
}

// A new script whose write fails is removed, whatever descriptor it got, with or without
// /proc, and when the file's status cannot be told a second time; a script that was there,
// empty or through a link to a file only root may write, is never removed.
TEST_F(Fenwyn, RemovesOnlyTheNewScriptWhoseWriteFails) {
    const std::string missing = "<missing>";
    const std::string notWritten = "Could not write target script file\n";
    const struct {
        const char *what;
        std::vector<std::string> environment;
        bool closedStandardInput;
        const char *before; // nullptr: no script there
        std::string messages;
        std::string after;
    } cases[] = {
        {"new", faults("env.bat", {"FENWYN_FAULT_WRITE=5"}), false, nullptr, notWritten, missing},
        {"new, descriptor 0", faults("env.bat", {"FENWYN_FAULT_WRITE=5"}), true, nullptr,
         notWritten, missing},
        {"new, no /proc", faults("env.bat", {"FENWYN_FAULT_WRITE=5", "FENWYN_FAULT_NO_PROC=1"}),
         false, nullptr, notWritten, missing},
        {"new, no /proc, descriptor 0",
         faults("env.bat", {"FENWYN_FAULT_WRITE=5", "FENWYN_FAULT_NO_PROC=1"}), true, nullptr,
         notWritten, missing},
        {"new, no second status",
         faults("env.bat", {"FENWYN_FAULT_WRITE=5", "FENWYN_FAULT_STATUS=5"}), false, nullptr,
         notWritten, missing},
        {"new, written with no second status", faults("env.bat", {"FENWYN_FAULT_STATUS=5"}), false,
         nullptr, "", kFutureScript},
        {"empty, there before", faults("env.bat", {"FENWYN_FAULT_WRITE=5"}), false, "", notWritten,
         ""},
        {"empty, there before, no /proc",
         faults("env.bat", {"FENWYN_FAULT_WRITE=5", "FENWYN_FAULT_NO_PROC=1"}), false, "",
         notWritten, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        if (c.before != nullptr)
            writeFile("env.bat", c.before);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
        request.environment = c.environment;
        request.closedStandardInput = c.closedStandardInput;
        expectRun(home.run(request),
                  {{c.what}, c.messages, c.messages.empty() ? 0 : kStatusMinusOne});
        EXPECT_SAME_TEXT(file("env.bat"), c.after);
        EXPECT_EQ(names(), (c.after == missing ? Names{"Tools"} : Names{"Tools", "env.bat"}));
    }
}

// Another run made the script and, failing, removed it while this one waited for it: the
// file no name leads to is not written, the name is opened again, and after four such
// files the run gives up rather than report a script that is not there.
TEST_F(Fenwyn, OpensTheNameAgainForAScriptRemovedWhileItWaited) {
    const struct {
        const char *what;
        int removals;
        std::string messages;
        std::string after;
    } cases[] = {
        {"removed once", 1, "", kFutureScript},
        {"removed three times", 3, "", kFutureScript},
        {"removed each time", 4,
         "The script file was removed each time it was opened: \"env.bat\" \n"
         "Could not write target script file\n",
         "<missing>"},
    };
    for (const auto &c : cases) {
        for (const bool scriptBefore : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (scriptBefore ? ", there before" : ", new"));
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript);
            expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"},
                          faults("env.bat", {"FENWYN_FAULT_UNLINK=" + std::to_string(c.removals)})),
                      {{c.what}, c.messages, c.messages.empty() ? 0 : kStatusMinusOne});
            EXPECT_SAME_TEXT(file("env.bat"), c.after);
        }
    }
}

// Someone who may add names to the script's directory puts a link there to a file of
// root's as root's run starts: that file is opened as '>' opens it, never counted as made
// by the run, so a failed write leaves it, and one that grants writing to no one is
// refused.
TEST_F(Fenwyn, NeverRemovesOrWritesPastAFileALinkPutInPlaceLeadsTo) {
    const QString important = home.directory.filePath(QStringLiteral("important"));
    const struct {
        const char *what;
        mode_t mode;
        std::vector<std::string> environment;
        std::string messages;
    } cases[] = {
        {"a failed write", 0644, faults("env.bat", {"FENWYN_FAULT_WRITE=5"}),
         "Could not write target script file\n"},
        {"no room", 0644, faults("env.bat", {"FENWYN_FAULT_RESERVE=28"}),
         "Could not write target script file\n"},
        {"no write bit", 0444, {}, "Could not open target script file\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(important);
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        writeFile("important", "");
        ASSERT_EQ(chmod(QFile::encodeName(important).constData(), c.mode), 0);
        ASSERT_TRUE(QFile::link(important, home.directory.filePath(QStringLiteral("env.bat"))));
        expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"}, c.environment),
                  {{c.what}, c.messages, kStatusMinusOne});
        EXPECT_SAME_TEXT(file("important"), "");
        EXPECT_EQ(names(), (Names{"Tools", "env.bat", "important"}));
    }
}

// Whether the kernel's protection of that name (fs.protected_regular, ...) is on.
bool kernelProtects(const char *setting) {
    QFile file(QStringLiteral("/proc/sys/fs/") + QLatin1String(setting));
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() != "0";
}

// A file another user planted in a sticky directory of everyone's (/tmp) is refused to
// root as the kernel refuses it to root's '>' where it protects such files: the planter
// could edit the script before root runs it.
TEST_F(Fenwyn, RefusesAFilePlantedInASharedDirectoryAsTheKernelRefusesItToRoot) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may give a file to another user";
    const QString shared = home.directory.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const struct {
        const char *what;
        const char *setting;
        bool fifo;
    } cases[] = {{"a regular file", "protected_regular", false},
                 {"a FIFO", "protected_fifos", true}};
    int checked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!kernelProtects(c.setting))
            continue;
        ++checked;
        const QByteArray planted = QFile::encodeName(shared + QStringLiteral("/env.bat"));
        QFile::remove(shared + QStringLiteral("/env.bat"));
        if (c.fifo) {
            ASSERT_EQ(mkfifo(planted.constData(), 0666), 0);
        } else {
            writeFile("shared/env.bat", kOldScript);
        }
        ASSERT_EQ(chown(planted.constData(), 65534, 65534), 0);
        ASSERT_EQ(chmod(planted.constData(), 0666), 0);
        expectRun(run({"-sdk", "Future SDK", "-script", "shared/env.bat"}),
                  {{c.what}, "Could not open target script file\n", kStatusMinusOne});
        if (!c.fifo) {
            EXPECT_SAME_TEXT(file("shared/env.bat"), kOldScript);
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "the kernel here protects no such files (fs.protected_regular = 0)";
}

// A directory the caller may write but not read (0733 to others, here 0333 to its owner)
// cannot be opened to flush a new name in it: its file system is flushed instead, and a
// failure of that is a failed write.
TEST_F(Fenwyn, FlushesANewNameInADirectoryTheCallerMayNotRead) {
    const QString drop = home.directory.filePath(QStringLiteral("drop"));
    ASSERT_TRUE(QDir().mkpath(drop));
    ASSERT_EQ(chmod(QFile::encodeName(drop).constData(), 0333), 0);
    const struct {
        const char *what;
        std::vector<std::string> environment;
        std::string messages;
        std::string after;
    } cases[] = {
        {"flushed", faults("env.bat", {}), "", kFutureScript},
        {"not flushed", faults("env.bat", {"FENWYN_FAULT_SYNCFS=5"}),
         "Could not write target script file\n", "<missing>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "drop/env.bat"};
        request.environment = c.environment;
        request.heldToPermissions = true;
        expectRun(home.run(request),
                  {{c.what}, c.messages, c.messages.empty() ? 0 : kStatusMinusOne});
        EXPECT_SAME_TEXT(file("drop/env.bat"), c.after);
        QFile::remove(drop + QStringLiteral("/env.bat"));
    }
    ASSERT_EQ(chmod(QFile::encodeName(drop).constData(), 0755), 0);
}

// A script of 4,096 bytes, and one a few bytes shorter.
QByteArray sizedScriptsConfiguration() {
    // 80 bytes of the script are not PATH, INCLUDE or LIB (for an SDK named "Future SDK").
    const QByteArray fits = "C:\\" + QByteArray(4096 - 80 - 2 - 3, 'x');
    const QByteArray shorter = "C:\\" + QByteArray(4090 - 79 - 2 - 3, 'x'); // a shorter name
    return "<R>" + platform("Future SDK", "5", "i", "l", fits) +
           platform("Short SDK", "5", "i", "l", shorter) + "</R>";
}

// Room that exactly fits is room: a 4,096-byte script where 4,096 bytes may be reserved,
// or are free where nothing can be reserved; a byte less is no room, and the blocks a
// file system keeps back count for root only. A script that has the blocks already needs
// none, also on a full file system.
TEST_F(Fenwyn, WritesAScriptWhereItsRoomExactlyFits) {
    writeConfiguration(sizedScriptsConfiguration());
    expectRun(run({"-sdk", "Future SDK", "-script", "sized.bat"}), {{"sized"}, "", 0});
    const std::string script = file("sized.bat");
    ASSERT_EQ(script.size(), 4096u);
    expectRun(run({"-sdk", "Short SDK", "-script", "short.bat"}), {{"short"}, "", 0});
    const std::string shorter = file("short.bat");
    ASSERT_EQ(shorter.size(), 4090u);
    const std::string notWritten = "Could not write target script file\n";
    const std::string unreservable = "FENWYN_FAULT_RESERVE=95";
    const struct {
        const char *what;
        const char *sdk;
        std::vector<std::string> settings;
        bool scriptBefore; // a script of 4,096 bytes is there
        long asUser;       // -1: as the test runs
        bool written;
    } cases[] = {
        {"reserved, exactly", "Future SDK", {"FENWYN_FAULT_ROOM=4096"}, false, -1, true},
        {"reserved, a byte short", "Future SDK", {"FENWYN_FAULT_ROOM=4095"}, false, -1, false},
        {"free, exactly",
         "Future SDK",
         {unreservable, "FENWYN_FAULT_FREE=4096:4096"},
         false,
         -1,
         true},
        {"free, a byte short",
         "Future SDK",
         {unreservable, "FENWYN_FAULT_FREE=4095:4095"},
         false,
         -1,
         false},
        {"free to root only",
         "Future SDK",
         {unreservable, "FENWYN_FAULT_FREE=0:4096"},
         false,
         -1,
         runningAsRoot()},
        {"free to root only, another user",
         "Future SDK",
         {unreservable, "FENWYN_FAULT_FREE=0:4096"},
         false,
         65534,
         false},
        {"a full disk, the blocks there",
         "Short SDK",
         {unreservable, "FENWYN_FAULT_FREE=0:0"},
         true,
         -1,
         true},
    };
    ASSERT_EQ(chmod(QFile::encodeName(home.directory.path()).constData(), 0777), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asUser >= 0 && !runningAsRoot())
            continue; // only root starts a run as another user
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        if (c.scriptBefore)
            writeFile("env.bat", script);
        ProcessRun request;
        request.arguments = {"-sdk", c.sdk, "-script", "env.bat"};
        request.environment = faults("env.bat", c.settings);
        request.asUser = c.asUser;
        expectRun(home.run(request),
                  {{c.what}, c.written ? "" : notWritten, c.written ? 0 : kStatusMinusOne});
        const std::string before = c.scriptBefore ? script : "<missing>";
        const std::string after = std::string(c.sdk) == "Short SDK" ? shorter : script;
        EXPECT_SAME_TEXT(file("env.bat"), c.written ? after : before);
    }
}

// A signal that would stop the tool while it writes waits until the script is whole,
// cut and flushed, then ends the tool as it would have: the script is the new one, byte
// for byte, and nothing is beside it.
TEST_F(Fenwyn, FinishesTheScriptBeforeAStopSignalEndsIt) {
    // The faults too, when another program sends them (a watchdog's SIGABRT). A sanitized
    // build catches SIGBUS, SIGFPE and SIGSEGV itself, to report them.
    std::vector<int> stops = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
                              SIGALRM, SIGABRT, SIGILL, SIGSYS,  SIGTRAP};
#ifndef FENWYN_SANITIZED
    stops.insert(stops.end(), {SIGBUS, SIGFPE, SIGSEGV});
#endif
    for (const int stop : stops) {
        for (const bool scriptBefore : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "signal " << stop
                         << (scriptBefore ? ", a script there before" : ", none before"));
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript + std::string(9000, 'x'));
            ProcessRun request;
            request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
            request.environment =
                faults("env.bat", {"FENWYN_FAULT_SIGNAL=" + std::to_string(stop)});
            const ProcessResult result = home.run(request);
            EXPECT_EQ(result.signal, stop);
            EXPECT_SAME_TEXT(result.standardError, "") << stop;
            EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << stop;
            EXPECT_EQ(names(), (Names{"Tools", "env.bat"})) << stop;
        }
    }
}

struct FileStatus {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

FileStatus statusOf(const QString &name) {
    struct stat status {};
    stat(QFile::encodeName(name).constData(), &status);
    return {status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

// Another user who may write the directory swaps their script, or its directory, for a
// link to a file only root may write, while root writes the script: whether the swap
// comes before the tool first looks at the name or right after, that file keeps its
// owner, group and permissions (the kernel may follow the link for root, as it follows
// it for a shell's '>'), and nothing new is left in either directory.
TEST_F(Fenwyn, GivesNoOneElseTheFileItWritesThroughASwappedName) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may give files to another user";
    const QString vault = home.directory.filePath(QStringLiteral("vault"));
    const QString share = home.directory.filePath(QStringLiteral("share"));
    const QString secret = vault + QStringLiteral("/passwd");
    const struct {
        const char *what;
        const char *variable; // when the names change places
        const char *script;
        const char *swapped; // "A|B", from the working directory
    } cases[] = {
        {"the script, before", "FENWYN_FAULT_SWAP", "share/passwd", "share/passwd|share/link"},
        {"the script, after", "FENWYN_FAULT_SWAP_AFTER", "share/passwd", "share/passwd|share/link"},
        {"its directory, before", "FENWYN_FAULT_SWAP", "share/d/passwd", "share/d|share/dl"},
        {"its directory, after", "FENWYN_FAULT_SWAP_AFTER", "share/d/passwd", "share/d|share/dl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(vault).removeRecursively();
        QDir(share).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(vault) && QDir().mkpath(share + QStringLiteral("/d")));
        ASSERT_EQ(chmod(QFile::encodeName(share).constData(), 01777), 0);
        writeFile("vault/passwd", "root's own\n");
        ASSERT_EQ(chmod(QFile::encodeName(secret).constData(), 0644), 0);
        for (const char *theirs : {"share/passwd", "share/d/passwd"}) {
            writeFile(theirs, kOldScript);
            const QByteArray name =
                QFile::encodeName(home.directory.filePath(QString::fromLatin1(theirs)));
            ASSERT_EQ(chown(name.constData(), 65534, 65534), 0);
            ASSERT_EQ(chmod(name.constData(), 0666), 0);
        }
        ASSERT_EQ(chown(QFile::encodeName(share + QStringLiteral("/d")).constData(), 65534, 65534),
                  0);
        ASSERT_TRUE(QFile::link(secret, share + QStringLiteral("/link")));
        ASSERT_TRUE(QFile::link(vault, share + QStringLiteral("/dl")));
        for (const char *link : {"/link", "/dl"})
            ASSERT_EQ(
                lchown(QFile::encodeName(share + QLatin1String(link)).constData(), 65534, 65534),
                0);
        std::vector<std::string> environment =
            faults("passwd", {std::string(c.variable) + "=" + c.swapped});
        const ProcessResult result = run({"-sdk", "Future SDK", "-script", c.script}, environment);
        const FileStatus after = statusOf(secret);
        EXPECT_EQ(after.owner, 0u) << c.what;
        EXPECT_EQ(after.group, 0u) << c.what;
        EXPECT_EQ(after.mode, mode_t(0644)) << c.what;
        EXPECT_EQ(names("vault"), (Names{"passwd"})) << c.what;
        EXPECT_EQ(names("share"), (Names{"d", "dl", "link", "passwd"})) << c.what;
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == kStatusMinusOne) << c.what;
    }
}

// Two runs that write different scripts to one name take turns: the second waits while
// the first is half way through its write (a second, so it says it waits), and the name
// ends with the second's whole script, never a mixture of the two.
TEST_F(Fenwyn, TakesTurnsWithAnotherRunWritingTheSameScript) {
    const QByteArray list = QByteArray("C:\\include;").repeated(300);
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Wide SDK", "5", list, list, list) + "</R>");
    const std::string mark = home.directory.filePath(QStringLiteral("pause")).toStdString();
    for (const bool scriptBefore : {true, false}) {
        SCOPED_TRACE(scriptBefore ? "a script there before" : "none before");
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        QFile::remove(QString::fromStdString(mark + ".reached"));
        QFile::remove(QString::fromStdString(mark + ".go"));
        if (scriptBefore)
            writeFile("env.bat", kOldScript);
        ProcessRun first;
        first.arguments = {"-sdk", "Wide SDK", "-script", "env.bat"};
        first.environment = faults("env.bat", {"FENWYN_FAULT_PAUSE=" + mark});
        ProcessResult firstResult;
        std::thread firstRun([&] { firstResult = home.run(first); });
        if (!reachesPausePoint(mark)) {
            firstRun.join();
            FAIL() << "the first run never paused in its write to the script";
        }
        ProcessResult secondResult;
        std::thread secondRun([&] {
            secondResult = home.run({"-sdk", "Future SDK", "-script", "env.bat"});
        });
        // Time enough for a second run that did not wait to write its whole script.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::string during = file("env.bat");
        writeFile("pause.go", "");
        firstRun.join();
        secondRun.join();
        EXPECT_NE(during, kFutureScript) << "the second run wrote during the first one's write";
        expectRun(firstResult, {{"first"}, "", 0});
        expectRun(secondResult, {{"second"}, kWaitLine, 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << scriptBefore;
    }
}

// A signal the caller ignores (as a shell ignores SIGINT for a job in the background)
// stays ignored: the tool, which inherits that, writes the script as if none came.
TEST_F(Fenwyn, LeavesAnIgnoredSignalIgnored) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << stop << " ignored");
        writeFile("env.bat", kOldScript);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
        request.environment = faults("env.bat", {"FENWYN_FAULT_SIGNAL=" + std::to_string(stop)});
        const auto previous = signal(stop, SIG_IGN);
        const ProcessResult result = home.run(request);
        signal(stop, previous);
        EXPECT_EQ(result.signal, 0) << stop;
        expectRun(result, {{std::to_string(stop)}, "", 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << stop;
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"})) << stop;
    }
}

// A file system of its own below the test's directory, small enough to run out of inodes
// or space for real; only root may mount one.
class SmallDisk : public Fenwyn {
protected:
    bool mountSmallDisk(const char *type, const char *options) {
        const QString where = home.directory.filePath(QStringLiteral("small"));
        if (!QDir().mkpath(where))
            return false;
        mountPoint = QFile::encodeName(where);
        mounted = mount(type, mountPoint.constData(), type, 0, options) == 0;
        return mounted;
    }
    void unmount() {
        if (mounted)
            umount2(mountPoint.constData(), MNT_DETACH);
        mounted = false;
    }
    void TearDown() override { unmount(); }

    QByteArray mountPoint;
    bool mounted = false;
};

// Whatever runs out, the inode for a new script or the room for a longer one, the old
// script stays byte for byte and nothing is left beside it; a script that is there needs
// no inode.
TEST_F(SmallDisk, KeepsTheOldScriptWhenTheDiskRunsOut) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may mount a file system";
    const QByteArray list = QByteArray("C:\\include;").repeated(600); // more than a page
    writeConfiguration("<R>" + platform("Wide SDK", "5", list, list, list) + "</R>");
    const std::string notWritten = "Could not write target script file\n";
    const struct {
        const char *what;
        const char *options;
        bool fillSpace;       // or only take the last inode
        bool lockedDirectory; // the caller may not make a file there
        bool scriptBefore;
        std::string messages; // empty when the script is written
    } cases[] = {
        {"no inode left for a new script", "size=64k,nr_inodes=2", false, false, false, notWritten},
        {"no inode left, the script there", "size=64k,nr_inodes=3", false, false, true, ""},
        {"no space left", "size=64k,nr_inodes=16", true, false, true, notWritten},
        {"no space left for a new script", "size=64k,nr_inodes=16", true, false, false, notWritten},
        {"no space left, a locked directory", "size=64k,nr_inodes=16", true, true, true,
         notWritten},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!mountSmallDisk("tmpfs", c.options))
            GTEST_SKIP() << "this system lets no one mount a file system here";
        if (c.scriptBefore)
            writeFile("small/env.bat", kOldScript);
        QFile filler(home.directory.filePath(QStringLiteral("small/filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly)) << c.what;
        const QByteArray page(4096, 'f');
        while (c.fillSpace && filler.write(page) == page.size() && filler.flush()) {
        }
        filler.close();
        if (c.lockedDirectory) {
            ASSERT_EQ(chmod(mountPoint.constData(), 0555), 0);
        }
        ProcessRun request;
        request.arguments = {"-sdk", "Wide SDK", "-script", "small/env.bat"};
        request.heldToPermissions = true;
        expectRun(home.run(request),
                  {{c.what}, c.messages, c.messages.empty() ? 0 : kStatusMinusOne});
        const bool written = c.messages.empty();
        const std::string after = file("small/env.bat");
        if (written) {
            EXPECT_EQ(after.rfind("@echo off\necho Environment Selection:Wide SDK\nset PATH=", 0),
                      0u)
                << c.what;
        } else {
            EXPECT_EQ(after, c.scriptBefore ? kOldScript : "<missing>") << c.what;
        }
        EXPECT_EQ(names("small"),
                  (written || c.scriptBefore ? Names{"env.bat", "filler"} : Names{"filler"}))
            << c.what;
        unmount();
    }
}

// A script that is a file mounted on its own (a container's bind mount) can be neither
// renamed over nor removed: it is written all the same, and the file mounted there, with
// it every name of it, gets the script.
TEST_F(SmallDisk, WritesAScriptThatIsAFileMountedOnItsOwn) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may mount a file";
    writeFile("source.bat", kOldScript);
    writeFile("env.bat", "");
    const QByteArray source =
        QFile::encodeName(home.directory.filePath(QStringLiteral("source.bat")));
    mountPoint = QFile::encodeName(home.directory.filePath(QStringLiteral("env.bat")));
    mounted = mount(source.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted)
        GTEST_SKIP() << "this system lets no one mount a file here";
    expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"}), {{"env.bat"}, "", 0});
    EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
    unmount();
    EXPECT_SAME_TEXT(file("source.bat"), kFutureScript);
    EXPECT_EQ(names(), (Names{"Tools", "env.bat", "source.bat"}));
}

// Where the file system cannot reserve room (the shim's answer to fallocate, as NFSv3
// gives it), its free space decides: a full one fails before the old script changes.
TEST_F(SmallDisk, ChecksTheFreeSpaceWhereRoomCannotBeReserved) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may mount a file system";
    const QByteArray list = QByteArray("C:\\include;").repeated(600); // more than a page
    writeConfiguration("<R>" + platform("Wide SDK", "5", list, list, list) + "</R>");
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full file system" : "room enough");
        if (!mountSmallDisk("tmpfs", "size=64k,nr_inodes=16"))
            GTEST_SKIP() << "this system lets no one mount a file system here";
        writeFile("small/env.bat", kOldScript);
        QFile filler(home.directory.filePath(QStringLiteral("small/filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray page(4096, 'f');
        while (full && filler.write(page) == page.size() && filler.flush()) {
        }
        filler.close();
        const ProcessResult result = run({"-sdk", "Wide SDK", "-script", "small/env.bat"},
                                         faults("env.bat", {"FENWYN_FAULT_RESERVE=95"}));
        expectRun(result, {{full ? "full" : "room"},
                           full ? "Could not write target script file\n" : "",
                           full ? kStatusMinusOne : 0});
        if (full) {
            EXPECT_SAME_TEXT(file("small/env.bat"), kOldScript);
        } else {
            EXPECT_GT(file("small/env.bat").size(), size_t(3 * list.size()));
        }
        unmount();
    }
}

// ramfs reserves no room (no fallocate) and counts no blocks: a script is written there
// like anywhere else, also in place of a longer one, in a locked or a sticky directory,
// or with a second name.
TEST_F(SmallDisk, WritesAScriptWhereRoomCannotBeReserved) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may mount a file system";
    const struct {
        const char *what;
        mode_t directoryMode;
        bool secondName;
    } cases[] = {
        {"a plain directory", 0755, false},
        {"a locked directory", 0555, false},
        {"a sticky directory", 01777, false},
        {"a second name", 0755, true},
    };
    // Longer than any room the file has already, for a script there and one made new.
    const QByteArray list = QByteArray("C:\\include;").repeated(600);
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Wide SDK", "5", list, list, list) + "</R>");
    for (const bool scriptBefore : {true, false}) {
        SCOPED_TRACE(scriptBefore ? "a script there before" : "none before");
        if (!mountSmallDisk("ramfs", ""))
            GTEST_SKIP() << "this system lets no one mount ramfs here";
        if (scriptBefore)
            writeFile("small/env.bat", kOldScript);
        expectRun(run({"-sdk", "Wide SDK", "-script", "small/env.bat"}), {{"wide"}, "", 0});
        EXPECT_GT(file("small/env.bat").size(), size_t(3 * list.size())) << scriptBefore;
        unmount();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!mountSmallDisk("ramfs", ""))
            GTEST_SKIP() << "this system lets no one mount ramfs here";
        writeFile("small/env.bat", kOldScript + std::string(3000, 'x'));
        const QByteArray script = mountPoint + "/env.bat";
        if (c.secondName) {
            ASSERT_EQ(link(script.constData(), (mountPoint + "/other.bat").constData()), 0);
        }
        ASSERT_EQ(chmod(mountPoint.constData(), c.directoryMode), 0);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "small/env.bat"};
        request.heldToPermissions = true;
        expectRun(home.run(request), {{c.what}, "", 0});
        EXPECT_SAME_TEXT(file("small/env.bat"), kFutureScript) << c.what;
        if (c.secondName) {
            EXPECT_SAME_TEXT(file("small/other.bat"), kFutureScript) << c.what;
        }
        EXPECT_EQ(names("small"), (c.secondName ? Names{"env.bat", "other.bat"} : Names{"env.bat"}))
            << c.what;
        unmount();
    }
}

#endif

} // namespace
