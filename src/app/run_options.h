// What the command line asks for, and how the words become it.
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fenwyn {

// -1 is the tool's own failure (all bits set in the 32-bit exit code).
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;

struct RunOptions {
    bool listMode = false;
    QString sdkName; // empty: no SDK named, the default is taken
    // None: the settings are printed, not written. An empty name is still a name to
    // write, one that no file has.
    std::optional<QString> scriptFile;
    int scriptWordIndex = 0; // where scriptFile stands among the command-line words
};

// Either the options to run with, or the status the run ends with at once.
struct OptionOutcome {
    std::optional<RunOptions> options;
    int exitStatus = kExitSuccess;
};

// Each byte of each word becomes the character of the same value, index 0 included.
QStringList argumentWords(const QByteArrayList &argumentBytes);

void printUsage();

// One line, "fenwyn" and the version the build was made as.
void printVersion();

// Reads the words left to right; writes the messages of its own failures. The first
// -help (--help, /?) or -version (--version) read prints its text and ends the run.
OptionOutcome parseOptions(const QStringList &words);

} // namespace fenwyn
