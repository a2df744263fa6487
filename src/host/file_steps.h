// The few things a host does to write a file for the caller, each as the host's system
// does it, so that the way a script is written (file_write.h) is decided once for every
// host and can be tried with a host of a test's own.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace fenwyn {

// A host's own handle of an open file: a descriptor, or a Windows HANDLE.
using FileHandle = qintptr;

enum class OpenedKind {
    Refused,      // no file: the name, the directory or the permissions do not allow it
    DiskFailed,   // no file: the disk had no room for it (full, a quota, no inode) or failed
    Stream,       // a device or a pipe: no length to reserve or cut
    ExistingFile, // a regular file that was there, opened as it is, not emptied
    CreatedFile,  // a regular file this open created, exclusively
};

struct OpenedFile {
    OpenedKind kind = OpenedKind::Refused;
    FileHandle handle = -1;
    // Whether the file's own permissions let anyone write it: no write bit for anyone on a
    // POSIX host, the read-only attribute on Windows. Someone who may override them (root)
    // still gets a file opened.
    bool grantsWriting = true;
};

struct FileSteps {
    // Opens the name for writing as the system opens it for this caller, following links
    // as the system does: an existing file as it is; else a new one, created exclusively.
    std::function<OpenedFile(const QString &name)> open;
    // Waits until no other run holds the file, then holds it until it is closed. Where the
    // file system has no such locks, it goes on without.
    std::function<void(FileHandle)> lock;
    // The file's length now, -1 if it cannot be told.
    std::function<qint64(FileHandle)> size;
    // Makes sure `size` bytes fit, without changing the file's bytes or its length: false
    // for a full disk, a quota or a file-size limit. `name` is the name it was opened by.
    std::function<bool(FileHandle, const QString &name, qint64 size)> reserve;
    // Holds back, and then lets through, every stop the user or the system may send
    // (signals, console events) whose default would end the process, so that none ends it
    // half way through a write. One that came meanwhile ends it once they are let through.
    std::function<void()> holdStops;
    std::function<void()> releaseStops;
    // Writes all of the bytes from where the file is (its start, once opened).
    std::function<bool(FileHandle, const QByteArray &)> write;
    // Cuts the file to `size` bytes.
    std::function<bool(FileHandle, qint64 size)> cut;
    // Puts the file's bytes on the disk.
    std::function<bool(FileHandle)> flush;
    // Puts the name of a file this run created on the disk. `name` is the name it was
    // opened by.
    std::function<bool(FileHandle, const QString &name)> flushName;
    // Removes a file this run created, while it is still open.
    std::function<void(FileHandle, const QString &name)> removeCreated;
    std::function<bool(FileHandle)> close;
};

// The steps of the host the tool runs on.
const FileSteps &hostFileSteps();

} // namespace fenwyn
