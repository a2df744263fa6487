// Whole-process figures, side by side: medians of interleaved runs and peak memory of
// fenwyn against the floors it cannot go below (loading QtCore; reading the same
// bytes with Qt's XML reader).
#include "config_generator.h"
#include "process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The label is also the key under which interleaved() gathers samples and main() looks up results,
// so it must be unique within one set of commands.
struct Command {
    std::string label;
    std::string program;
    ProcessRun run;
};

// One label's results over all its rounds: the median of the times, but the highest of the memory
// peaks.
struct Figures {
    double medianMs = 0;
    double peakMiB = 0;
};

// Writes a generated configuration where VCInstallDir=D:\Tools\VC\ finds it below `home`.
std::string installation(const QTemporaryDir &root, const char *name,
                         const GeneratedConfiguration &shape) {
    const QString home = root.filePath(QString::fromLatin1(name));
    // "D:" is an ordinary directory name here, created below `home`, which keeps each
    // configuration in a tree of its own.
    QDir(home).mkpath(QStringLiteral("D:/Tools/VC/vcpackages"));
    QFile config(home + QStringLiteral("/D:/Tools/VC/vcpackages/WCE.VCPlatform.config"));
    config.open(QIODevice::WriteOnly);
    writeGeneratedConfiguration(config, shape);
    // Decimal megabytes, unlike the MiB that show() prints for memory.
    std::printf("  %-10s %6d SDKs, %8.1f MB\n", name, shape.sdkCount, config.size() / 1e6);
    return home.toStdString();
}

// `home` must be a path that installation() returned: the variables name only D:\Tools, the same
// for every configuration, so the working directory is what tells one from another.
Command fenwyn(const std::string &label, const std::string &home,
               std::vector<std::string> arguments) {
    ProcessRun run;
    run.arguments = std::move(arguments);
    run.environment = {"VCInstallDir=D:\\Tools\\VC\\", "VSInstallDir=D:\\Tools\\"};
    run.workingDirectory = home;
    run.timeoutSeconds = 120;
    return {label, FENWYN_BINARY, run};
}

// Takes the full path to the file that installation() wrote below the same `home`, so that both
// programs are timed on the same bytes.
Command bareReader(const std::string &label, const std::string &home) {
    ProcessRun run;
    run.arguments = {home + "/D:/Tools/VC/vcpackages/WCE.VCPlatform.config"};
    run.timeoutSeconds = 120;
    return {label, FENWYN_BARE_READER, run};
}

// Every round runs each command once, in a rotating order, so that drift in the
// machine's speed falls on all of them alike.
std::map<std::string, Figures> interleaved(const std::vector<Command> &commands, int rounds) {
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < commands.size(); ++i) {
            // With three commands, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2,
            // 0, 1.
            const Command &command = commands[(i + size_t(round)) % commands.size()];
            const ProcessResult result = runProcess(command.program, command.run);
            if (result.signal != 0 || result.timedOut)
                std::printf("  %s did not end normally\n", command.label.c_str());
            times[command.label].push_back(result.seconds * 1000);
            // The first access creates the entry with zeros, so the maximum below needs no special
            // case for the first round.
            Figures &figure = figures[command.label];
            figure.peakMiB = std::max(figure.peakMiB, result.peakMemoryKiB / 1024.0);
        }
    }
    for (auto &[label, samples] : times) {
        std::sort(samples.begin(), samples.end());
        // The samples must be sorted first. An odd number of rounds has a true middle: index 100
        // of 201. A label enters the map only along with a sample, so no list is empty here.
        figures[label].medianMs = samples[samples.size() / 2];
    }
    return figures;
}

// The map orders the lines by label, not by the order in which the commands were given.
void show(const std::map<std::string, Figures> &figures) {
    for (const auto &[label, figure] : figures)
        std::printf("  %-44s %9.2f ms %8.1f MiB\n", label.c_str(), figure.medianMs, figure.peakMiB);
}

// A value equal to the limit counts as met. The result only reports; the caller combines it into
// the exit status.
bool target(const char *what, double value, double limit, const char *unit) {
    const bool met = value <= limit;
    std::printf("  %-52s %8.2f%s (target <= %g%s) %s\n", what, value, unit, limit, unit,
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main() {
    // Has to outlive every run below, as its destructor deletes the configurations.
    QTemporaryDir root;
    std::printf("Configurations:\n");
    const std::string real = installation(root, "real", {8, 0});
    const std::string small = installation(root, "10k", {10000, 0});
    const std::string large = installation(root, "40k", {40000, 0});
    // One SDK followed by 200 MiB of comments; the cast makes the shift a 64-bit one.
    const std::string padded = installation(root, "comments", {1, qint64(200) << 20});
    // The index equals the SDK count, so this name belongs to the last element of the file and
    // everything else comes before it.
    const std::string last10k = generatedSdkName(10000).toStdString();
    const std::string last40k = generatedSdkName(40000).toStdString();

    // -script adds writing the script, flushed to the disk with its directory entry.
    std::printf("\nStart-up (201 interleaved rounds):\n");
    ProcessRun noop;
    // The do-nothing program takes part in the same rounds as fenwyn, so that the ratio checked
    // below compares times taken under like conditions.
    const auto startup =
        interleaved({{"QtCore program that does nothing", FENWYN_QT_NOOP, noop},
                     fenwyn("fenwyn -list, 8 SDKs", real, {"-list"}),
                     fenwyn("fenwyn -script, 8 SDKs", real,
                            {"-sdk", generatedSdkName(1).toStdString(), "-script", "env.bat"})},
                    201);
    show(startup);

    std::printf("\nScan (11 interleaved rounds):\n");
    const auto scan =
        interleaved({bareReader("bare reader loop, 10,000 SDKs", small),
                     fenwyn("fenwyn -sdk <last>, 10,000 SDKs", small, {"-sdk", last10k}),
                     bareReader("bare reader loop, 40,000 SDKs", large),
                     fenwyn("fenwyn -sdk <last>, 40,000 SDKs", large, {"-sdk", last40k})},
                    11);
    show(scan);

    std::printf("\nMemory, 1 SDK and 200 MiB of comments (3 rounds):\n");
    const auto comments = interleaved({bareReader("bare reader loop, comments", padded),
                                       fenwyn("fenwyn -sdk <first>, comments", padded,
                                              {"-sdk", generatedSdkName(1).toStdString()})},
                                      3);
    show(comments);

    std::printf("\nTargets:\n");
    // Combining with &= calls target() each time, so a missed target does not keep the later ones
    // from being printed; && would stop at the first.
    bool met = true;
    // The labels must repeat those above letter for letter, because at() throws for a key that is
    // absent.
    met &= target("-list / QtCore program",
                  startup.at("fenwyn -list, 8 SDKs").medianMs /
                      startup.at("QtCore program that does nothing").medianMs,
                  1.15, "x");
    met &= target("40,000 SDKs: fenwyn / bare reader",
                  scan.at("fenwyn -sdk <last>, 40,000 SDKs").medianMs /
                      scan.at("bare reader loop, 40,000 SDKs").medianMs,
                  1.3, "x");
    // Four times the SDKs would take four times as long if the cost were strictly proportional;
    // 4.6 leaves 15 percent above that.
    met &= target("growth: 40,000 SDKs / 10,000 SDKs",
                  scan.at("fenwyn -sdk <last>, 40,000 SDKs").medianMs /
                      scan.at("fenwyn -sdk <last>, 10,000 SDKs").medianMs,
                  4.6, "x");
    // The limit is far below the size of the file, so a reader that kept the whole document in
    // memory would miss it.
    met &= target("peak memory, 200 MiB of comments",
                  comments.at("fenwyn -sdk <first>, comments").peakMiB, 32, " MiB");
    met &= target("peak memory, 40,000 SDKs", scan.at("fenwyn -sdk <last>, 40,000 SDKs").peakMiB,
                  90, " MiB");
    return met ? 0 : 1;
}
