// How the tool writes a file for its caller, on every host.
#pragma once

#include "host/file_steps.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace fenwyn {

enum class FileWriteResult {
    Written,
    OpenFailed,
    WriteFailed,
    // Failed writes with a cause of their own, the file as it was:
    HeldTooLong, // another program held the file for the whole bound
    NameLost,    // each file opened lost its name before it could be written
    // A stop came while the run waited for the file; nothing of it was changed. Seen only
    // where the process still runs once the stops are let through.
    Stopped,
};

// How long a lock held by another program is waited for: parallel runs of the tool
// take turns well within the first bound; a wait longer than that is said once, and
// the run gives up after the second.
constexpr int kLockWaitBeforeNoticeMs = 500;
constexpr int kLockWaitLimitMs = 10000;
constexpr int kLockPollMs = 5;
// How often a file that lost its name meanwhile is opened again.
constexpr int kMostOpens = 4;

// Told, once, that the run waits for a lock another program holds, with the name.
using LongWaitNotice = std::function<void(const QString &name)>;

// Writes `bytes` into the file `name` leads to, as the system opens it for the caller:
// the same file, so that it keeps every property it has (owner, permissions, access
// lists, attributes, links), never emptied first.
// - A name with nothing behind it gets a new file, created exclusively; only such a file,
//   and only while this run holds it, is removed again if its write fails, and its name
//   is flushed after it. Whatever else is there is opened as '>' opens it.
// - A regular file is held against other runs (a wait for another program is bounded,
//   see above), its new length reserved (a full disk, a quota or a file-size limit fails
//   here, before the first byte changes), and then, with every stop held back, written
//   from its start, cut to length and flushed. A failed flush is a failed write.
// - A file that grants writing to no one is refused as not opened, to every caller.
// - The file the caller's own standard output or error writes is written through that
//   stream, where it stands (appended where it appends), nothing before it changed.
// - A device or a pipe is written as it is.
// - An empty name opens nothing.
FileWriteResult writeFileContents(const FileSteps &host, const QString &name,
                                  const QByteArray &bytes, const LongWaitNotice &notice = {});

// The same, on the host the tool runs on.
FileWriteResult writeFileContents(const QString &name, const QByteArray &bytes,
                                  const LongWaitNotice &notice = {});

} // namespace fenwyn
