// The one place that knows how the host differs from Windows: how a path or a
// command-line word reaches its file system, and what a broken pipe does to the process.
#pragma once

#include <QString>

#include <optional>

namespace fenwyn {

// Runs first in main. On a POSIX host a write to a pipe whose reader has gone must fail
// like any other failed write, not end the process.
void prepareHostProcess();

// The file name to open for a Windows path made of 8-bit bytes (an installation
// directory). Windows takes it as it is; elsewhere every '\' becomes '/', nothing else
// changes (no drive letter mapping), and the name is the one whose file-system encoding
// gives back the same bytes. None when the host cannot name those bytes exactly.
std::optional<QString> hostPath(const QString &windowsPath);

// The file name to open for the command-line word at `wordIndex` (0 is the program).
// On Windows the 8-bit words have been through the ANSI code page, which loses
// characters, so the name comes from the wide command line; elsewhere it is `word`'s
// bytes as the file system takes them. None when no name gives exactly those bytes.
std::optional<QString> hostFileNameOfWord(const QString &word, int wordIndex);

} // namespace fenwyn
