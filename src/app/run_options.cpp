/*
 * Turns the command words into either a RunOptions or the status the run ends with. parseOptions
 * stops at the first word that prints a text or fails, so mistakes after it go unreported. A
 * repeated -sdk or -script replaces the earlier value.
 */
#include "app/run_options.h"

#include "messages/message_output.h"

namespace fenwyn {

void printUsage(StandardStream stream) {
    static const char *const usageLines[] = {
        "Fenwyn - Convenience Tool to setup your environment",
        "              for crosscompilation to Windows CE",
        "Options:",
        "-help                This output",
        "-list                List all available SDKs",
        "-sdk <name>          Select specified SDK.",
        "                     Note: SDK names with spaces need to be",
        "                     specified in parenthesis",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the default's name ends this line
        "                     default: " FENWYN_DEFAULT_SDK,
        "-script <file>       Create a script file which can be launched",
        "                     to setup your environment for specified SDK",
    };
    for (const char *line : usageLines) {
        if (stream == StandardStream::Error)
            debugLine(line);
        else
            writeLine(StandardStream::Output, toEightBit(composeItems(line)));
    }
}

void printVersion() {
    writeLine(StandardStream::Output, "fenwyn " FENWYN_VERSION);
}

namespace {

// With no options set, main returns the status instead of calling runSelection.
OptionOutcome endRun(int exitStatus) {
    return OptionOutcome{std::nullopt, exitStatus};
}

// The words that print a text and end the run, whatever follows them. -help writes to
// standard error as every other line of the tool; the spellings other programs take
// write what was asked for to standard output.
bool isHelpWordForOutput(const QString &option) {
    return option == QLatin1String("--help") || option == QLatin1String("/?");
}

bool isVersionWord(const QString &option) {
    return option == QLatin1String("-version") || option == QLatin1String("--version");
}

} // namespace

OptionOutcome parseOptions(const QList<CommandWord> &words) {
    RunOptions options;
    for (qsizetype i = 1; i < words.size(); ++i) {
        // Only this copy is lowercased: -SDK matches, while values and the word shown as unknown
        // keep their case.
        const QString option = words.at(i).text.toLower();
        const bool hasValue = i + 1 < words.size();
        if (option == QLatin1String("-help")) {
            printUsage();
            return endRun(kExitSuccess);
        }
        if (isHelpWordForOutput(option)) {
            printUsage(StandardStream::Output);
            return endRun(kExitSuccess);
        }
        if (isVersionWord(option)) {
            printVersion();
            return endRun(kExitSuccess);
        }
        if (option == QLatin1String("-list")) {
            options.listMode = true;
        } else if (option == QLatin1String("-sdk")) {
            if (!hasValue) {
                printWarning("No SDK specified.");
                return endRun(kExitFailure);
            }
            // The next word is the value whatever it looks like: "-sdk -list" names an SDK "-list"
            // and leaves list mode off, because ++i steps past it. An empty value counts as no
            // name, so runSelection takes the default.
            options.sdkName = words.at(++i).text;
        } else if (option == QLatin1String("-script")) {
            if (!hasValue) {
                printWarning("No scriptfile specified.");
                return endRun(kExitFailure);
            }
            // The whole word is kept, as the script writer opens its fileName but shows its text
            // in messages.
            options.scriptFile = words.at(++i);
        } else {
            printWarning("Unknown option:%s", Utf8Argument{toEightBit(words.at(i).text)});
            printUsage();
            return endRun(kExitFailure);
        }
    }
    // Reached only when each word was understood; -list, -sdk and -script may all be set, and
    // runSelection decides which counts.
    return OptionOutcome{options, kExitSuccess};
}

} // namespace fenwyn
