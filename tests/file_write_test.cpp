#include "host/file_write.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fenwyn;

namespace {

const QByteArray kOld = "@echo off\nrem the script there before, longer than the new one\n";
const QByteArray kNew = "@echo off\nset PATH=C:\\ce\\bin\n";

// The step a test host makes fail, and how.
enum class Fault {
    None,
    OpenRefused,   // the name or the permissions do not allow it
    OpenNoRoom,    // no room to create the file
    NoReservation, // the new length does not fit
    WriteAtOnce,   // the first write fails before a byte is written
    WriteHalfWay,  // the write stops after half of the bytes
    Cut,
    Flush,
    FlushName,
    Close,
};

// One file behind the name, in memory, and a record of each step the tool took on it.
struct TestHost {
    Fault fault = Fault::None;
    bool exists = true;       // a regular file is there before the run
    bool stream = false;      // the name leads to a device or a pipe
    bool readOnly = false;    // it grants writing to no one
    bool othersWrote = false; // another run wrote the new file before this one could lock it
    QByteArray bytes = kOld;
    QByteArray streamed; // what a stream received
    bool open = false;
    bool locked = false;
    bool held = false;          // stops are held back
    bool changedUnheld = false; // a byte changed while stops were let through
    bool changedUnlocked = false;
    int holds = 0;
    int releases = 0;
    qint64 offset = 0;
    std::vector<std::string> taken; // the steps, in order

    void change() {
        changedUnheld = changedUnheld || !held;
        changedUnlocked = changedUnlocked || !locked;
    }

    FileSteps fileSteps() {
        FileSteps host;
        host.open = [this](const QString &) {
            taken.push_back("open");
            if (fault == Fault::OpenRefused)
                return OpenedFile{OpenedKind::Refused};
            if (stream) {
                open = true;
                return OpenedFile{OpenedKind::Stream, 7};
            }
            if (!exists && fault == Fault::OpenNoRoom)
                return OpenedFile{OpenedKind::DiskFailed};
            const bool created = !exists;
            if (created)
                bytes = othersWrote ? QByteArray("the other run's script\n") : QByteArray();
            exists = true;
            open = true;
            return OpenedFile{created ? OpenedKind::CreatedFile : OpenedKind::ExistingFile, 7,
                              !readOnly};
        };
        host.lock = [this](FileHandle) {
            taken.push_back("lock");
            locked = true;
        };
        host.size = [this](FileHandle) { return qint64(bytes.size()); };
        host.reserve = [this](FileHandle, const QString &, qint64) {
            taken.push_back("reserve");
            return fault != Fault::NoReservation;
        };
        host.holdStops = [this] {
            held = true;
            ++holds;
        };
        host.releaseStops = [this] {
            held = false;
            ++releases;
        };
        host.write = [this](FileHandle, const QByteArray &data) {
            taken.push_back("write");
            if (stream) {
                streamed += data;
                return true;
            }
            if (fault == Fault::WriteAtOnce)
                return false;
            const qint64 count = fault == Fault::WriteHalfWay ? data.size() / 2 : data.size();
            change();
            if (bytes.size() < offset + count)
                bytes.resize(offset + count);
            bytes.replace(offset, count, data.left(count));
            offset += count;
            return fault != Fault::WriteHalfWay;
        };
        host.cut = [this](FileHandle, qint64 size) {
            taken.push_back("cut");
            if (fault == Fault::Cut)
                return false;
            change();
            bytes.resize(size);
            return true;
        };
        host.flush = [this](FileHandle) {
            taken.push_back("flush");
            return fault != Fault::Flush;
        };
        host.flushName = [this](FileHandle, const QString &) {
            taken.push_back("flushName");
            return fault != Fault::FlushName;
        };
        host.removeCreated = [this](FileHandle, const QString &) {
            taken.push_back("remove");
            exists = false;
        };
        host.close = [this](FileHandle) {
            taken.push_back("close");
            open = false;
            locked = false;
            return fault != Fault::Close;
        };
        return host;
    }
};

struct WriteCase {
    const char *what;
    Fault fault;
    bool existsBefore;
    ScriptResult result;
    QByteArray bytesAfter; // "" with existsAfter false: no file
    bool existsAfter;
};

// Each step that can fail, for a script that is there and for one that is not: what the
// run reports and what the name holds after it.
TEST(WriteFileContents, ReportsEachFailingStepAndLeavesTheFileAsItSays) {
    const QByteArray halfWritten = kNew.left(kNew.size() / 2) + kOld.mid(kNew.size() / 2);
    const QByteArray uncut = kNew + kOld.mid(kNew.size());
    const WriteCase cases[] = {
        {"written", Fault::None, true, ScriptResult::Written, kNew, true},
        {"created", Fault::None, false, ScriptResult::Written, kNew, true},
        {"refused", Fault::OpenRefused, true, ScriptResult::OpenFailed, kOld, true},
        {"refused, none there", Fault::OpenRefused, false, ScriptResult::OpenFailed, "", false},
        {"no room to create", Fault::OpenNoRoom, false, ScriptResult::WriteFailed, "", false},
        // Seen before the first byte changes: the old script stays.
        {"no room to grow", Fault::NoReservation, true, ScriptResult::WriteFailed, kOld, true},
        {"write fails at once", Fault::WriteAtOnce, true, ScriptResult::WriteFailed, kOld, true},
        // Seen after: reported, and what is there is said to be broken.
        {"write half way", Fault::WriteHalfWay, true, ScriptResult::WriteFailed, halfWritten, true},
        {"cut", Fault::Cut, true, ScriptResult::WriteFailed, uncut, true},
        {"flush", Fault::Flush, true, ScriptResult::WriteFailed, kNew, true},
        {"close", Fault::Close, true, ScriptResult::WriteFailed, kNew, true},
        // A file this run made goes again whichever step fails.
        {"new, no room to grow", Fault::NoReservation, false, ScriptResult::WriteFailed, "", false},
        {"new, write half way", Fault::WriteHalfWay, false, ScriptResult::WriteFailed, "", false},
        {"new, cut", Fault::Cut, false, ScriptResult::WriteFailed, "", false},
        {"new, flush", Fault::Flush, false, ScriptResult::WriteFailed, "", false},
        {"new, name not flushed", Fault::FlushName, false, ScriptResult::WriteFailed, "", false},
        // Only a new file's name is flushed.
        {"old, name", Fault::FlushName, true, ScriptResult::Written, kNew, true},
    };
    for (const WriteCase &c : cases) {
        TestHost host;
        host.fault = c.fault;
        host.exists = c.existsBefore;
        if (!c.existsBefore)
            host.bytes.clear();
        const FileSteps steps = host.fileSteps();
        EXPECT_EQ(writeFileContents(steps, QStringLiteral("env.bat"), kNew), c.result) << c.what;
        EXPECT_EQ(host.exists, c.existsAfter) << c.what;
        if (c.existsAfter) {
            EXPECT_EQ(host.bytes, c.bytesAfter) << c.what;
        }
        EXPECT_FALSE(host.open) << c.what << ": left open";
        EXPECT_FALSE(host.changedUnheld) << c.what << ": a byte changed while a stop could end it";
        EXPECT_FALSE(host.changedUnlocked) << c.what << ": a byte changed before the lock";
        EXPECT_EQ(host.holds, host.releases) << c.what;
        EXPECT_FALSE(host.held) << c.what;
    }
}

// The order of the steps: the lock and the reservation come before any byte changes, and
// the stops are let through only once the file is closed.
TEST(WriteFileContents, TakesItsStepsInOrder) {
    TestHost existing;
    writeFileContents(existing.fileSteps(), QStringLiteral("env.bat"), kNew);
    EXPECT_EQ(existing.taken, (std::vector<std::string>{"open", "lock", "reserve", "write", "cut",
                                                        "flush", "close"}));
    TestHost created;
    created.exists = false;
    writeFileContents(created.fileSteps(), QStringLiteral("env.bat"), kNew);
    EXPECT_EQ(created.taken, (std::vector<std::string>{"open", "lock", "reserve", "write", "cut",
                                                       "flush", "flushName", "close"}));
}

TEST(WriteFileContents, WritesADeviceOrAPipeAsItIs) {
    TestHost host;
    host.stream = true;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("pipe"), kNew),
              ScriptResult::Written);
    EXPECT_EQ(host.streamed, kNew);
    EXPECT_EQ(host.taken, (std::vector<std::string>{"open", "write", "close"}));
    TestHost failing;
    failing.stream = true;
    failing.fault = Fault::Close;
    EXPECT_EQ(writeFileContents(failing.fileSteps(), QStringLiteral("pipe"), kNew),
              ScriptResult::WriteFailed);
}

// Refused as not opened, to every caller, and closed again untouched.
TEST(WriteFileContents, RefusesAFileThatGrantsWritingToNoOne) {
    TestHost host;
    host.readOnly = true;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
              ScriptResult::OpenFailed);
    EXPECT_EQ(host.bytes, kOld);
    EXPECT_EQ(host.taken, (std::vector<std::string>{"open", "close"}));
}

TEST(WriteFileContents, OpensNothingForAnEmptyName) {
    TestHost host;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QString(), kNew), ScriptResult::OpenFailed);
    EXPECT_TRUE(host.taken.empty());
}

// Two runs made the same new file: the one that locked it second finds it written and,
// failing itself, leaves the other's script.
TEST(WriteFileContents, LeavesANewFileAnotherRunHasWritten) {
    TestHost host;
    host.exists = false;
    host.othersWrote = true;
    host.fault = Fault::NoReservation;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
              ScriptResult::WriteFailed);
    EXPECT_TRUE(host.exists);
    EXPECT_EQ(host.bytes, QByteArray("the other run's script\n"));
}

} // namespace
