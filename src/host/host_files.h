// The one place that knows how the host differs from Windows: what the command-line
// words are, how a path or a word reaches its file system, and what a broken pipe or a
// file-size limit does to the process. How it writes a file is in file_steps.h.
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

} // namespace fenwyn
