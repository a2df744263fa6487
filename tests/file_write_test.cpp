#include "host/file_write.h"

#include "file_write_printers.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// One file behind the name, in memory, another program that may hold it, and a record of
// each step the tool took on it.
struct TestHost {
    // A script there before the run (the old one), or no file at all.
    void setThereBefore(bool there) {
        exists = there;
        if (!there)
            bytes.clear();
    }

    Fault fault = Fault::None;
    bool exists = true;         // a regular file is there before the run
    bool stream = false;        // the name leads to a device or a pipe
    bool linkToNothing = false; // the name is a link to nothing yet
    bool readOnly = false;      // it grants writing to no one
    bool othersWrote = false;   // another run locked, wrote and closed the new file first
    bool callersOwn = false;    // the file is the one the caller's standard output writes
    bool noLocks = false;       // the file system has no locks
    // How many tries of the lock find another program holding it; -1 for ever.
    int heldForTries = 0;
    // What the holder writes into the file meanwhile (another run's script), if anything.
    QByteArray holderWrites;
    int stopAtTry = 0;    // from this try of the lock on, a stop is pending; 0 for none
    int opensUnnamed = 0; // the first so many files opened lose their name meanwhile
    QByteArray bytes = kOld;
    QByteArray streamed; // what a stream received
    QByteArray caller;   // what the caller's own standard output received
    bool open = false;
    bool locked = false;
    bool held = false;          // stops are held back
    bool changedUnheld = false; // a byte changed while stops were let through
    bool changedUnlocked = false;
    bool createdUnheld = false;   // the exclusive create ran while a stop could end the run
    bool waitedHeld = false;      // an open that may wait for ever ran with the stops held
    bool removedUnlocked = false; // a file removed while another could hold it
    bool wroteUnnamed = false;
    int holds = 0;
    int releases = 0;
    int tries = 0;
    int opens = 0;
    qint64 now = 1000;
    std::vector<qint64> notices; // when the long wait was said, in milliseconds waited
    qint64 offset = 0;
    std::vector<std::string> taken; // the steps, in order

    void change() {
        changedUnheld = changedUnheld || !held;
        changedUnlocked = changedUnlocked || !locked;
    }

    OpenedFile opened(OpenedKind kind) {
        ++opens;
        open = true;
        return OpenedFile{kind, 7, !readOnly};
    }

    bool named() const { return opens > opensUnnamed; }

    LongWaitNotice notice() {
        return [this](const QString &name) {
            EXPECT_EQ(name, QStringLiteral("env.bat"));
            notices.push_back(now - 1000);
        };
    }

    FileSteps fileSteps() {
        FileSteps host;
        host.create = [this](const QString &) {
            taken.push_back("create");
            createdUnheld = createdUnheld || !held;
            if (fault == Fault::OpenRefused)
                return OpenedFile{OpenedKind::Refused};
            if (exists || stream || linkToNothing)
                return OpenedFile{OpenedKind::NameTaken};
            if (fault == Fault::OpenNoRoom)
                return OpenedFile{OpenedKind::DiskFailed};
            bytes = othersWrote ? QByteArray("the other run's script\n") : QByteArray();
            exists = true;
            return opened(OpenedKind::CreatedFile);
        };
        host.openExisting = [this](const QString &) {
            taken.push_back("openExisting");
            waitedHeld = waitedHeld || held;
            if (fault == Fault::OpenRefused)
                return OpenedFile{OpenedKind::Refused};
            if (stream)
                return opened(OpenedKind::Stream);
            if (linkToNothing && !exists) {
                if (fault == Fault::OpenNoRoom)
                    return OpenedFile{OpenedKind::DiskFailed};
                bytes.clear();
                exists = true;
            }
            return opened(OpenedKind::ExistingFile);
        };
        host.callersStream = [this](FileHandle) {
            return callersOwn ? FileHandle(1) : kNoFileHandle;
        };
        host.tryLock = [this](FileHandle) {
            ++tries;
            if (noLocks)
                return LockAnswer::NoLocksHere;
            if (heldForTries < 0 || tries <= heldForTries) {
                if (!holderWrites.isEmpty())
                    bytes = holderWrites;
                return LockAnswer::HeldByAnother;
            }
            taken.push_back("lock");
            locked = true;
            return LockAnswer::Taken;
        };
        host.stillNamed = [this](FileHandle, const QString &) { return named(); };
        host.milliseconds = [this] { return now; };
        host.pause = [this](int milliseconds) { now += milliseconds; };
        host.size = [this](FileHandle) { return qint64(bytes.size()); };
        host.reserve = [this](FileHandle, const QString &, qint64) {
            taken.push_back("reserve");
            return fault != Fault::NoReservation;
        };
        host.holdStops = [this] {
            taken.push_back("hold");
            EXPECT_FALSE(held) << "the stops held twice";
            held = true;
            ++holds;
        };
        host.releaseStops = [this] {
            taken.push_back("release");
            held = false;
            ++releases;
        };
        host.stopPending = [this] { return stopAtTry > 0 && tries >= stopAtTry; };
        host.write = [this](FileHandle handle, const QByteArray &data) {
            taken.push_back("write");
            if (handle == 1) {
                caller += data;
                return true;
            }
            if (stream) {
                streamed += data;
                return true;
            }
            wroteUnnamed = wroteUnnamed || !named();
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
        host.removeCreated = [this](const OpenedFile &, const QString &) {
            taken.push_back("remove");
            removedUnlocked = removedUnlocked || (!locked && !noLocks);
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

    // What every write, whatever its end, must keep to.
    void expectKeptToItsRules(const char *what) const {
        EXPECT_FALSE(open) << what << ": left open";
        EXPECT_FALSE(changedUnheld) << what << ": a byte changed while a stop could end it";
        EXPECT_FALSE(changedUnlocked) << what << ": a byte changed before the lock";
        EXPECT_FALSE(createdUnheld) << what << ": a stop could end the run after the create";
        EXPECT_FALSE(waitedHeld) << what << ": a stop could not end an open that waits";
        EXPECT_FALSE(removedUnlocked) << what << ": removed a file another may hold";
        EXPECT_FALSE(wroteUnnamed) << what << ": wrote a file no name leads to";
        EXPECT_EQ(holds, releases) << what;
        EXPECT_FALSE(held) << what;
    }
};

struct WriteCase {
    const char *what;
    Fault fault;
    bool existsBefore;
    FileWriteResult result;
    QByteArray bytesAfter; // "" with existsAfter false: no file
    bool existsAfter;
};

// Each step that can fail, for a script that is there and for one that is not: what the
// run reports and what the name holds after it.
TEST(WriteFileContents, ReportsEachFailingStepAndLeavesTheFileAsItSays) {
    const QByteArray halfWritten = kNew.left(kNew.size() / 2) + kOld.mid(kNew.size() / 2);
    const QByteArray uncut = kNew + kOld.mid(kNew.size());
    const WriteCase cases[] = {
        {"written", Fault::None, true, FileWriteResult::Written, kNew, true},
        {"created", Fault::None, false, FileWriteResult::Written, kNew, true},
        {"refused", Fault::OpenRefused, true, FileWriteResult::OpenFailed, kOld, true},
        {"refused, none there", Fault::OpenRefused, false, FileWriteResult::OpenFailed, "", false},
        {"no room to create", Fault::OpenNoRoom, false, FileWriteResult::WriteFailed, "", false},
        // Seen before the first byte changes: the old script stays.
        {"no room to grow", Fault::NoReservation, true, FileWriteResult::WriteFailed, kOld, true},
        {"write fails at once", Fault::WriteAtOnce, true, FileWriteResult::WriteFailed, kOld, true},
        // Seen after: reported, and what is there is said to be broken.
        {"write half way", Fault::WriteHalfWay, true, FileWriteResult::WriteFailed, halfWritten,
         true},
        {"cut", Fault::Cut, true, FileWriteResult::WriteFailed, uncut, true},
        {"flush", Fault::Flush, true, FileWriteResult::WriteFailed, kNew, true},
        {"close", Fault::Close, true, FileWriteResult::WriteFailed, kNew, true},
        // A file this run made goes again whichever step fails.
        {"new, no room to grow", Fault::NoReservation, false, FileWriteResult::WriteFailed, "",
         false},
        {"new, write half way", Fault::WriteHalfWay, false, FileWriteResult::WriteFailed, "",
         false},
        {"new, cut", Fault::Cut, false, FileWriteResult::WriteFailed, "", false},
        {"new, flush", Fault::Flush, false, FileWriteResult::WriteFailed, "", false},
        {"new, name not flushed", Fault::FlushName, false, FileWriteResult::WriteFailed, "", false},
        // Only a new file's name is flushed.
        {"old, name", Fault::FlushName, true, FileWriteResult::Written, kNew, true},
    };
    for (const WriteCase &c : cases) {
        TestHost host;
        host.fault = c.fault;
        host.setThereBefore(c.existsBefore);
        const FileSteps steps = host.fileSteps();
        EXPECT_EQ(writeFileContents(steps, QStringLiteral("env.bat"), kNew), c.result) << c.what;
        EXPECT_EQ(host.exists, c.existsAfter) << c.what;
        if (c.existsAfter) {
            EXPECT_EQ(host.bytes, c.bytesAfter) << c.what;
        }
        host.expectKeptToItsRules(c.what);
    }
}

using Steps = std::vector<std::string>;

// The order of the steps: the stops are held from the exclusive create on, let through
// for the open of what is there and held again before the lock; the lock and the
// reservation come before any byte changes; the stops are let through only once the file
// is closed.
TEST(WriteFileContents, TakesItsStepsInOrder) {
    const struct {
        const char *what;
        bool exists;
        Steps steps;
    } cases[] = {
        {"existing",
         true,
         {"hold", "create", "release", "openExisting", "hold", "lock", "reserve", "write", "cut",
          "flush", "close", "release"}},
        {"created",
         false,
         {"hold", "create", "lock", "reserve", "write", "cut", "flush", "flushName", "close",
          "release"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.exists = c.exists;
        writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew);
        EXPECT_EQ(host.taken, c.steps);
    }
}

// Let through for the write: a pipe's reader may never read, and a stop must still end
// the run. Nothing of a pipe can be left half-made by the tool.
TEST(WriteFileContents, WritesADeviceOrAPipeAsItIs) {
    TestHost host;
    host.stream = true;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("pipe"), kNew),
              FileWriteResult::Written);
    EXPECT_EQ(host.streamed.toStdString(), kNew.toStdString());
    EXPECT_EQ(host.taken, (Steps{"hold", "create", "release", "openExisting", "write", "close"}));
    host.expectKeptToItsRules("pipe");
    TestHost failing;
    failing.stream = true;
    failing.fault = Fault::Close;
    EXPECT_EQ(writeFileContents(failing.fileSteps(), QStringLiteral("pipe"), kNew),
              FileWriteResult::WriteFailed);
}

// The caller's standard output is that file (-script /dev/stdout >> build.log): the
// script goes where that stream writes, the file is neither locked nor cut.
TEST(WriteFileContents, WritesTheCallersOwnStreamThroughIt) {
    TestHost host;
    host.callersOwn = true;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
              FileWriteResult::Written);
    EXPECT_EQ(host.caller.toStdString(), kNew.toStdString());
    EXPECT_EQ(host.bytes.toStdString(), kOld.toStdString());
    EXPECT_EQ(host.taken, (Steps{"hold", "create", "release", "openExisting", "write", "close"}));
    host.expectKeptToItsRules("caller's own");
}

// Refused as not opened, to every caller, and closed again untouched.
TEST(WriteFileContents, RefusesAFileThatGrantsWritingToNoOne) {
    TestHost host;
    host.readOnly = true;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
              FileWriteResult::OpenFailed);
    EXPECT_EQ(host.bytes.toStdString(), kOld.toStdString());
    EXPECT_EQ(host.taken, (Steps{"hold", "create", "release", "openExisting", "close"}));
}

TEST(WriteFileContents, OpensNothingForAnEmptyName) {
    TestHost host;
    EXPECT_EQ(writeFileContents(host.fileSteps(), QString(), kNew), FileWriteResult::OpenFailed);
    EXPECT_TRUE(host.taken.empty());
}

// Nothing written is a write all the same: an existing file is cut to nothing, a new one
// stays, empty.
TEST(WriteFileContents, WritesNoBytesAsAnyOther) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing" : "created");
        TestHost host;
        host.exists = exists;
        EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), QByteArray()),
                  FileWriteResult::Written);
        EXPECT_TRUE(host.exists);
        EXPECT_EQ(host.bytes.toStdString(), "");
        host.expectKeptToItsRules(exists ? "existing" : "created");
    }
}

// A file this run did not make, or made but did not hold first, is never this run's to
// remove: a failed write leaves what is there.
TEST(WriteFileContents, RemovesOnlyANewFileThatWasItsOwnAllAlong) {
    const QByteArray theirs = "the other run's script\n";
    const QByteArray half = kNew.left(kNew.size() / 2);
    const struct {
        const char *what;
        bool exists;
        bool linkToNothing;
        bool othersWrote;
        int heldForTries;
        QByteArray holderWrites;
        Fault fault;
        bool existsAfter;
        QByteArray bytesAfter;
    } cases[] = {
        {"made here, held at once", false, false, false, 0, "", Fault::WriteHalfWay, false, ""},
        {"made here, written by a run that locked it first", false, false, false, 3, theirs,
         Fault::NoReservation, true, theirs},
        {"made here, held by another first", false, false, false, 3, "", Fault::NoReservation, true,
         ""},
        {"made here, locked, written and closed by another before", false, false, true, 0, "",
         Fault::NoReservation, true, theirs},
        {"an existing empty file", true, false, false, 0, "", Fault::WriteHalfWay, true, half},
        {"made through a link to nothing", false, true, false, 0, "", Fault::WriteHalfWay, true,
         half},
        {"made through a link to nothing, no room", false, true, false, 0, "", Fault::NoReservation,
         true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.exists = c.exists;
        host.bytes.clear();
        host.linkToNothing = c.linkToNothing;
        host.othersWrote = c.othersWrote;
        host.heldForTries = c.heldForTries;
        host.holderWrites = c.holderWrites;
        host.fault = c.fault;
        EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
                  FileWriteResult::WriteFailed);
        EXPECT_EQ(host.exists, c.existsAfter);
        if (c.existsAfter) {
            EXPECT_EQ(host.bytes.toStdString(), c.bytesAfter.toStdString());
        }
        host.expectKeptToItsRules(c.what);
    }
}

// Another program holds the file: the tool tries again every few milliseconds, says so
// once the wait has lasted half a second (what no parallel run of it explains), and gives
// up after ten seconds, the file as it was.
TEST(WriteFileContents, WaitsABoundedTimeForAFileAnotherProgramHolds) {
    // The first try is at 0 ms, each next one kLockPollMs later.
    constexpr int kTriesBeforeNotice = kLockWaitBeforeNoticeMs / kLockPollMs;
    constexpr int kTriesBeforeGivingUp = kLockWaitLimitMs / kLockPollMs;
    const struct {
        const char *what;
        bool exists;
        int heldForTries;
        FileWriteResult result;
        std::vector<qint64> notices; // ms waited when the wait was said
    } cases[] = {
        {"free", true, 0, FileWriteResult::Written, {}},
        {"held a moment", true, 3, FileWriteResult::Written, {}},
        {"held until just before the notice",
         true,
         kTriesBeforeNotice,
         FileWriteResult::Written,
         {}},
        {"held until the notice",
         true,
         kTriesBeforeNotice + 1,
         FileWriteResult::Written,
         {kLockWaitBeforeNoticeMs}},
        {"held until just before the bound",
         true,
         kTriesBeforeGivingUp,
         FileWriteResult::Written,
         {kLockWaitBeforeNoticeMs}},
        {"held until the bound",
         true,
         kTriesBeforeGivingUp + 1,
         FileWriteResult::HeldTooLong,
         {kLockWaitBeforeNoticeMs}},
        {"held for ever", true, -1, FileWriteResult::HeldTooLong, {kLockWaitBeforeNoticeMs}},
        {"a new file, held for ever",
         false,
         -1,
         FileWriteResult::HeldTooLong,
         {kLockWaitBeforeNoticeMs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.setThereBefore(c.exists);
        host.heldForTries = c.heldForTries;
        const QByteArray before = host.bytes;
        EXPECT_EQ(
            writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew, host.notice()),
            c.result);
        EXPECT_EQ(host.notices, c.notices);
        const bool written = c.result == FileWriteResult::Written;
        EXPECT_EQ(host.bytes.toStdString(), (written ? kNew : before).toStdString());
        EXPECT_TRUE(host.exists) << "a file another program holds is not this run's";
        if (!written) {
            EXPECT_EQ(host.now - 1000, kLockWaitLimitMs);
        }
        host.expectKeptToItsRules(c.what);
    }
}

// A stop that comes while the tool waits ends the wait at once: nothing of the file has
// changed, and a new file another run holds is left to that run.
TEST(WriteFileContents, EndsTheWaitAtAStop) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing" : "created");
        TestHost host;
        host.setThereBefore(exists);
        const QByteArray before = host.bytes;
        host.heldForTries = -1;
        host.stopAtTry = 4;
        EXPECT_EQ(
            writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew, host.notice()),
            FileWriteResult::Stopped);
        EXPECT_EQ(host.tries, 4);
        EXPECT_EQ(host.bytes.toStdString(), before.toStdString());
        EXPECT_TRUE(host.exists);
        EXPECT_EQ(host.taken.back(), "release");
        host.expectKeptToItsRules(exists ? "existing" : "created");
    }
}

// A file that lost its name while the tool waited for it (the run that made it failed and
// removed it) is not written: the name is opened again, a few times at most.
TEST(WriteFileContents, OpensTheNameAgainForAFileThatLostIt) {
    const struct {
        const char *what;
        int opensUnnamed;
        FileWriteResult result;
    } cases[] = {
        {"named", 0, FileWriteResult::Written},
        {"lost once", 1, FileWriteResult::Written},
        {"lost but the last time", kMostOpens - 1, FileWriteResult::Written},
        {"lost every time", kMostOpens, FileWriteResult::NameLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.opensUnnamed = c.opensUnnamed;
        EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew), c.result);
        EXPECT_EQ(host.opens, std::min(c.opensUnnamed + 1, kMostOpens));
        host.expectKeptToItsRules(c.what);
    }
}

// Where the file system has no locks the tool goes on without, and a new file is still
// its own to remove.
TEST(WriteFileContents, GoesOnWhereTheFileSystemHasNoLocks) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "written");
        TestHost host;
        host.setThereBefore(false);
        host.noLocks = true;
        host.fault = fails ? Fault::WriteHalfWay : Fault::None;
        EXPECT_EQ(writeFileContents(host.fileSteps(), QStringLiteral("env.bat"), kNew),
                  fails ? FileWriteResult::WriteFailed : FileWriteResult::Written);
        EXPECT_EQ(host.exists, !fails);
        EXPECT_EQ(host.tries, 1);
    }
}

} // namespace
