// The one place that knows how the host differs from Windows: what the command-line
// words are, how a path or a word reaches its file system, how a file is written and
// replaced, and what a broken pipe or a file-size limit does to the process.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace fenwyn {

// Runs first in main. On a POSIX host a write to a pipe whose reader has gone, or past
// the file-size limit, must fail like any other failed write, not end the process.
void prepareHostProcess();

// The file name to open for a Windows path made of 8-bit bytes (an installation
// directory). Windows takes it as it is; elsewhere every '\' becomes '/', nothing else
// changes (no drive letter mapping), and the name is the one whose file-system encoding
// gives back the same bytes. None when the host cannot name those bytes exactly.
std::optional<QString> hostPath(const QString &windowsPath);

// The 8-bit command-line words, index 0 being the program: main's own on POSIX. On
// Windows main's words come from the C runtime's split of the ANSI command line, where a
// character that the code page turns into '"' can move a word boundary; so each word here
// is the runtime's wide word of the same index alone, converted to the ANSI code page.
QByteArrayList hostArgumentBytes(int argumentCount, const char *const *argumentBytes);

// The file name to open for the word at `wordIndex` of hostArgumentBytes (0 is the
// program). On Windows the 8-bit word has been through the ANSI code page, which loses
// characters, so the name is the wide word it was made from; elsewhere it is `word`'s
// bytes as the file system takes them. None when no name gives exactly those bytes.
std::optional<QString> hostFileNameOfWord(const QString &word, int wordIndex);

enum class ScriptResult { Written, OpenFailed, WriteFailed };

// Puts `bytes` in the place of the file named `target` (where its symbolic links end)
// so that a failure that can be seen before the first byte of the old file changes
// leaves it as it was, and no other file behind:
// - The bytes go into a new file beside it, short-named whatever the target's name,
//   which carries the old file's owner, group, permission bits and extended attributes
//   (its access list among them), is flushed to the disk and then takes its place; the
//   directory is flushed after. A failed flush is a failed write. A stop signal while
//   the new file exists removes it and ends the process by that signal.
// - No room for the new file (a full disk, a quota) is a failed write.
// - The file is written in place, never emptied first (room reserved, written over from
//   its start, cut to length, flushed), where no new file may take its place: the
//   directory refuses new files, the rename is refused (a file mounted on its own, a
//   sticky directory, another device), the file has other names (hard links), or a
//   property of it cannot be given to a new file. A crash in the middle of such a write
//   leaves part of each.
// - A device or a pipe is written as it is; so is a descriptor's name (/dev/fd/N,
//   /proc/self/fd/N), which stands for a file the process has open, maybe one with no
//   name left.
// - A file that grants writing to no one is refused as not opened, to every caller
//   (root included); otherwise the system's own answer for the caller decides. An empty
//   name opens nothing.
ScriptResult replaceFileContents(const QString &target, const QByteArray &bytes);

} // namespace fenwyn
