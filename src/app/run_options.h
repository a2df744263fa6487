// What the command line asks for, and how the words become it.
#pragma once

#include "host/host_files.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenwyn {

// The SDK taken when none is named: its family, as the notice names it, and its
// processor.
#define FENWYN_DEFAULT_SDK_FAMILY "Windows Mobile 5.0 Pocket PC SDK"
#define FENWYN_DEFAULT_SDK FENWYN_DEFAULT_SDK_FAMILY " (ARMV4I)"

// -1 is the tool's own failure (all bits set in the 32-bit exit code).
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;

struct RunOptions {
    bool listMode = false;
    QString sdkName; // empty: no SDK named, the default is taken
    // None: the settings are printed, not written. An empty name is still a name to
    // write, one that no file has.
    std::optional<CommandWord> scriptFile;
};

// Either the options to run with, or the status the run ends with at once.
struct OptionOutcome {
    std::optional<RunOptions> options;
    int exitStatus = kExitSuccess;
};

void printUsage();

// One line, "fenwyn" and the version the build was made as.
void printVersion();

// Reads the words left to right; writes the messages of its own failures. The first
// -help (--help, /?) or -version (--version) read prints its text and ends the run.
OptionOutcome parseOptions(const QList<CommandWord> &words);

} // namespace fenwyn
