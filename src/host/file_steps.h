// The few things a host does to write a file for the caller, each as the host's system
// does it, so that the way a file is written (file_write.h) is decided once for every
// host and can be tried with a host of a test's own.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace fenwyn {

// A host's own handle of an open file: a descriptor, or a Windows HANDLE.
using FileHandle = qintptr;
constexpr FileHandle kNoFileHandle = -1;

enum class OpenedKind {
    Refused,      // no file: the name, the directory or the permissions do not allow it
    DiskFailed,   // no file: the disk had no room for it (full, a quota, no inode) or failed
    NameTaken,    // no file: the exclusive create found the name taken, open what is there
    Stream,       // a device or a pipe: no length to reserve or cut
    ExistingFile, // a regular file that was there, opened as it is, not emptied
    CreatedFile,  // a regular file this open created, exclusively
};

// Which file an open handle leads to, where the host tells files apart by numbers (a
// POSIX device and inode): what is compared before a name is removed.
struct FileIdentity {
    quint64 device = 0;
    quint64 node = 0;
};

struct OpenedFile {
    OpenedKind kind = OpenedKind::Refused;
    FileHandle handle = kNoFileHandle;
    // Whether the file's own permissions let anyone write it: no write bit for anyone on a
    // POSIX host, the read-only attribute on Windows. Someone who may override them (root)
    // still gets a file opened.
    bool grantsWriting = true;
    FileIdentity identity = {};
};

enum class LockAnswer {
    Taken,         // this handle holds the file until it is closed
    HeldByAnother, // another handle holds it now: try again later
    NoLocksHere,   // the file system has no such locks: go on without
};

struct FileSteps {
    // Creates the name exclusively, for writing: CreatedFile, or NameTaken where anything
    // is there already (a file, a device, a link, also a link to nothing). A host that
    // tells in the same call whether the file was there may answer with the existing
    // file (ExistingFile, Stream) itself. Called with the stops held, so that no stop
    // ends the run between making a file and knowing it is this run's.
    std::function<OpenedFile(const QString &name)> create;
    // Opens what the name leads to for writing as a shell's '>' opens it for the caller,
    // never emptied: the system's protections for such an open apply, and a link to
    // nothing gets a file where it leads (an ExistingFile then: nothing tells it apart).
    // Called with the stops let through: it may wait for ever (a FIFO with no reader, a
    // mount that does not answer) while nothing of the run's exists yet.
    std::function<OpenedFile(const QString &name)> openExisting;
    // The caller's own standard output or error where the file is the one that stream
    // writes (not a stream this run's own open took the place of), else kNoFileHandle.
    std::function<FileHandle(FileHandle)> callersStream;
    // Tries to hold the file, without waiting, until it is closed.
    std::function<LockAnswer(FileHandle)> tryLock;
    // Whether the name it was opened by still leads to the file: false once the file has
    // been removed meanwhile (the name leads to nothing or to another file on POSIX, a
    // removal pending on Windows). True where it cannot tell.
    std::function<bool(FileHandle, const QString &name)> stillNamed;
    // A clock that only goes forward, in milliseconds, and a pause of the run.
    std::function<qint64()> milliseconds;
    std::function<void(int milliseconds)> pause;
    // The file's length now, -1 if it cannot be told.
    std::function<qint64(FileHandle)> size;
    // Makes sure `size` bytes fit, without changing the file's bytes or its length: false
    // for a full disk, a quota or a file-size limit. Zero bytes always fit. `name` is the
    // name it was opened by.
    std::function<bool(FileHandle, const QString &name, qint64 size)> reserve;
    // Holds back, and then lets through, every stop the user, the system or another
    // program may send (signals, console events) whose default would end the process, so
    // that none ends it half way through a write. One that came meanwhile ends it once
    // they are let through.
    std::function<void()> holdStops;
    std::function<void()> releaseStops;
    // Whether a stop held back has come that will end the process once let through (one
    // the caller ignores will not).
    std::function<bool()> stopPending;
    // Writes all of the bytes from where the handle is (a new or existing file's start, a
    // stream's own place).
    std::function<bool(FileHandle, const QByteArray &)> write;
    // Cuts the file to `size` bytes.
    std::function<bool(FileHandle, qint64 size)> cut;
    // Puts the file's bytes on the disk.
    std::function<bool(FileHandle)> flush;
    // Puts the name of a file this run created on the disk. `name` is the name it was
    // opened by.
    std::function<bool(FileHandle, const QString &name)> flushName;
    // Removes a file this run created, while it is still open: only a name that still
    // leads to that file.
    std::function<void(const OpenedFile &, const QString &name)> removeCreated;
    std::function<bool(FileHandle)> close;
};

// The steps of the host the tool runs on.
const FileSteps &hostFileSteps();

} // namespace fenwyn
