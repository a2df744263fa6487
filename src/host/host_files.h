// The one place that knows how the host differs from Windows: what the command-line
// words are, how a path or a word reaches its file system, and what a broken pipe or a
// file-size limit does to the process. How it writes a file is in file_steps.h.
#pragma once

#include <QList>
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

// A word of the command line: its text as the options read it, each of its 8-bit bytes
// one character, and the name to open where it names a file. None where no name on this
// host gives exactly the file typed.
struct CommandWord {
    QString text;
    std::optional<QString> fileName;
};

// The command-line words, index 0 being the program. On POSIX main's own bytes, a word's
// file name the one whose file-system encoding gives its bytes back. On Windows main's
// words come from the C runtime's split of the ANSI command line, where a character that
// the code page turns into '"' can move a word boundary; so each word here is the
// runtime's wide word of the same index: its text that word converted to the ANSI code
// page, which loses characters, its file name the wide word itself.
QList<CommandWord> hostCommandWords(int argumentCount, const char *const *argumentBytes);

} // namespace fenwyn
