// What the command line asks for, and how the words become it.
#pragma once

#include "host/host_files.h"
#include "host/standard_streams.h"
#include "messages/exit_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenwyn {

// The SDK taken when none is named: its family, as the notice names it, and its
// processor.
#define FENWYN_DEFAULT_SDK_FAMILY "Windows Mobile 5.0 Pocket PC SDK"
#define FENWYN_DEFAULT_SDK FENWYN_DEFAULT_SDK_FAMILY " (ARMV4I)"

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

// The usage text, as Debug lines on standard error; or on standard output, where a user
// asked for it as other programs are asked (--help, /?).
void printUsage(StandardStream stream = StandardStream::Error);

// One line on standard output: "fenwyn", a space and the version the build was made as.
void printVersion();

// Reads the words left to right; writes the messages of its own failures. The first
// -help, --help, /?, -version or --version read prints its text and ends the run.
OptionOutcome parseOptions(const QList<CommandWord> &words);

} // namespace fenwyn
