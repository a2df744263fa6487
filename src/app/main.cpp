#include "app/run_options.h"
#include "app/sdk_selection.h"
#include "host/host_files.h"
#include "messages/message_output.h"

#include <new>

int main(int argc, char **argv) {
    using namespace fenwyn;
    prepareHostProcess();
    try {
        // Counted on the words the options are read from, which on Windows are not main's.
        const QList<CommandWord> words = hostCommandWords(argc, argv);
        if (words.size() == 1) {
            printUsage();
            return kExitSuccess;
        }
        const OptionOutcome outcome = parseOptions(words);
        if (!outcome.options)
            return outcome.exitStatus;
        return runSelection(*outcome.options);
    } catch (const std::bad_alloc &) {
        printFatal("QList: Out of memory");
    }
}
