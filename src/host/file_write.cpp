#include "host/file_write.h"

#include <optional>

namespace fenwyn {

namespace {

// The stops as the write needs them: held from the exclusive create on, let through for
// an open that may wait for ever, held again before anything of a file changes.
class Stops {
public:
    explicit Stops(const FileSteps &host) : host(host) {}
    void hold() {
        if (!held)
            host.holdStops();
        held = true;
    }
    // A stop held back ends the process here.
    void release() {
        if (held)
            host.releaseStops();
        held = false;
    }

private:
    const FileSteps &host;
    bool held = false;
};

// One write: what it writes, and how long it has waited for a lock, over every open.
struct FileWrite {
    const FileSteps &host;
    const QString &name;
    const QByteArray &bytes;
    const LongWaitNotice &notice;
    Stops stops;
    qint64 waitingSince = -1;
    bool announced = false;
};

FileWriteResult closedAfter(const FileSteps &host, FileHandle file, bool written) {
    const bool closed = host.close(file);
    return written && closed ? FileWriteResult::Written : FileWriteResult::WriteFailed;
}

bool writeWhole(const FileSteps &host, FileHandle file, const QByteArray &bytes) {
    return host.write(file, bytes) && host.cut(file, bytes.size()) && host.flush(file);
}

// Nothing of the run's exists until the exclusive create has made a file; what the name
// leads to otherwise is opened with the stops let through.
OpenedFile openName(FileWrite &run) {
    run.stops.hold();
    const OpenedFile file = run.host.create(run.name);
    if (file.kind != OpenedKind::NameTaken)
        return file;
    run.stops.release();
    return run.host.openExisting(run.name);
}

enum class LockOutcome { TakenAtOnce, TakenAfterWait, NoLocks, TimedOut, Stopped };

// Polls, so that the wait has a bound, is said once it lasts, and a stop ends it.
LockOutcome waitForLock(FileWrite &run, FileHandle file) {
    for (bool first = true;; first = false) {
        const LockAnswer answer = run.host.tryLock(file);
        if (answer == LockAnswer::Taken)
            return first ? LockOutcome::TakenAtOnce : LockOutcome::TakenAfterWait;
        if (answer == LockAnswer::NoLocksHere)
            return LockOutcome::NoLocks;
        if (run.host.stopPending())
            return LockOutcome::Stopped;
        const qint64 now = run.host.milliseconds();
        if (run.waitingSince < 0)
            run.waitingSince = now;
        const qint64 waited = now - run.waitingSince;
        if (waited >= kLockWaitLimitMs)
            return LockOutcome::TimedOut;
        if (!run.announced && waited >= kLockWaitBeforeNoticeMs) {
            run.announced = true;
            if (run.notice)
                run.notice(run.name);
        }
        run.host.pause(kLockPollMs);
    }
}

// None: the file lost its name while the run waited for it, and the name is opened again.
std::optional<FileWriteResult> writeRegularFile(FileWrite &run, const OpenedFile &file) {
    const FileSteps &host = run.host;
    run.stops.hold(); // before anything of the file changes
    const LockOutcome lock = waitForLock(run, file.handle);
    if (lock == LockOutcome::TimedOut || lock == LockOutcome::Stopped) {
        host.close(file.handle); // not this run's while another holds it
        return lock == LockOutcome::TimedOut ? FileWriteResult::HeldTooLong
                                             : FileWriteResult::Stopped;
    }
    if (!host.stillNamed(file.handle, run.name)) {
        host.close(file.handle);
        return std::nullopt;
    }
    // A new file that another run held before this one is that run's script by now, and
    // so is one another run locked, wrote and closed before this one tried.
    const bool ours = file.kind == OpenedKind::CreatedFile && lock != LockOutcome::TakenAfterWait &&
                      host.size(file.handle) <= 0;
    const bool written = host.reserve(file.handle, run.name, run.bytes.size()) &&
                         writeWhole(host, file.handle, run.bytes) &&
                         (!ours || host.flushName(file.handle, run.name));
    if (!written && ours)
        host.removeCreated(file, run.name);
    return closedAfter(host, file.handle, written);
}

std::optional<FileWriteResult> writeOpened(FileWrite &run, const OpenedFile &file) {
    const FileSteps &host = run.host;
    switch (file.kind) {
    case OpenedKind::Refused:
    case OpenedKind::NameTaken:
        return FileWriteResult::OpenFailed;
    case OpenedKind::DiskFailed:
        return FileWriteResult::WriteFailed;
    case OpenedKind::Stream:
        run.stops.release(); // a write to a pipe may wait for its reader
        return closedAfter(host, file.handle, host.write(file.handle, run.bytes));
    case OpenedKind::ExistingFile:
        if (!file.grantsWriting) {
            host.close(file.handle);
            return FileWriteResult::OpenFailed;
        }
        if (const FileHandle stream = host.callersStream(file.handle); stream != kNoFileHandle) {
            run.stops.release();
            return closedAfter(host, file.handle, host.write(stream, run.bytes));
        }
        break;
    case OpenedKind::CreatedFile:
        break;
    }
    return writeRegularFile(run, file);
}

} // namespace

FileWriteResult writeFileContents(const FileSteps &host, const QString &name,
                                  const QByteArray &bytes, const LongWaitNotice &notice) {
    if (name.isEmpty())
        return FileWriteResult::OpenFailed; // as opening an empty name fails
    FileWrite run{host, name, bytes, notice, Stops(host)};
    for (int opens = 1;; ++opens) {
        const std::optional<FileWriteResult> result = writeOpened(run, openName(run));
        run.stops.release(); // the file is closed by now
        if (result)
            return *result;
        if (opens == kMostOpens)
            return FileWriteResult::NameLost;
    }
}

FileWriteResult writeFileContents(const QString &name, const QByteArray &bytes,
                                  const LongWaitNotice &notice) {
    return writeFileContents(hostFileSteps(), name, bytes, notice);
}

} // namespace fenwyn
