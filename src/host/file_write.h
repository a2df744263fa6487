// How the tool writes a file for its caller (the environment script), on every host.
#pragma once

#include "host/file_steps.h"

#include <QByteArray>
#include <QString>

namespace fenwyn {

enum class ScriptResult { Written, OpenFailed, WriteFailed };

// Writes `bytes` into the file `name` leads to, as the system opens it for the caller:
// the same file, so that it keeps every property it has (owner, permissions, access
// lists, attributes, links), never emptied first.
// - A regular file is held against other runs, its new length reserved (a full disk, a
//   quota or a file-size limit fails here, before the first byte changes), and then,
//   with every stop held back, written from its start, cut to length and flushed. A
//   failed flush is a failed write.
// - A file that grants writing to no one is refused as not opened, to every caller.
// - A name with no file behind it gets a new file, created exclusively; its name is
//   flushed after it, and it is removed again if its write fails.
// - A device or a pipe is written as it is.
// - An empty name opens nothing.
ScriptResult writeFileContents(const FileSteps &host, const QString &name, const QByteArray &bytes);

// The same, on the host the tool runs on.
ScriptResult writeFileContents(const QString &name, const QByteArray &bytes);

} // namespace fenwyn
