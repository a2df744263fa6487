// Whole-process figures, side by side: medians of interleaved runs and peak memory of
// fenwyn against the floors it cannot go below (loading QtCore; reading the same
// bytes with Qt's XML reader).
//
// Usage: fenwyn_process_figures [--quick] [SCRIPT-DIRECTORY]
// --quick runs small configurations a few times: it shows that every program still
// runs and ends well, and prints the targets without holding the run to them (a few
// rounds on a busy machine say little). The scripts of the `-script` run go into
// SCRIPT-DIRECTORY (default: a temporary directory), which should be on the disk a
// user's scripts go to, since writing a script there is part of what is measured.
#include "config_generator.h"
#include "process_runner.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::string program;
    ProcessRun run;
};

struct Figures {
    double medianMs = 0;
    double peakMiB = 0;
};

// How much each part runs: the full figures, or a short check that everything runs.
struct Sizes {
    int startupRounds;
    int scanRounds;
    int commentRounds;
    int smallSdks;
    int largeSdks;
    qint64 commentMiB;
};

const Sizes fullSizes{201, 11, 3, 10000, 40000, 200};
const Sizes quickSizes{21, 3, 1, 1000, 4000, 8};

// Writes a generated configuration where VCInstallDir=D:\Tools\VC\ finds it below `home`.
std::string installation(const QTemporaryDir &root, const char *name,
                         const GeneratedConfiguration &shape) {
    const QString home = root.filePath(QString::fromLatin1(name));
    QDir(home).mkpath(QStringLiteral("D:/Tools/VC/vcpackages"));
    QFile config(home + QStringLiteral("/D:/Tools/VC/vcpackages/WCE.VCPlatform.config"));
    config.open(QIODevice::WriteOnly);
    writeGeneratedConfiguration(config, shape);
    std::printf("  %-10s %6d SDKs, %8.1f MB\n", name, shape.sdkCount, config.size() / 1e6);
    return home.toStdString();
}

Command fenwyn(const std::string &label, const std::string &home,
               std::vector<std::string> arguments) {
    ProcessRun run;
    run.arguments = std::move(arguments);
    run.environment = {"VCInstallDir=D:\\Tools\\VC\\", "VSInstallDir=D:\\Tools\\"};
    run.workingDirectory = home;
    run.timeoutSeconds = 120;
    return {label, FENWYN_BINARY, run};
}

Command bareReader(const std::string &label, const std::string &home) {
    ProcessRun run;
    run.arguments = {home + "/D:/Tools/VC/vcpackages/WCE.VCPlatform.config"};
    run.timeoutSeconds = 120;
    return {label, FENWYN_BARE_READER, run};
}

bool endedWell(const Command &command, const ProcessResult &result) {
    if (result.signal == 0 && !result.timedOut && result.exitStatus == 0)
        return true;
    std::printf("  %s did not end normally (status %d, signal %d%s): %s\n", command.label.c_str(),
                result.exitStatus, result.signal, result.timedOut ? ", timed out" : "",
                result.standardError.c_str());
    return false;
}

bool allEndedWell = true;

// Every round runs each command once, in a rotating order, so that drift in the
// machine's speed falls on all of them alike.
std::map<std::string, Figures> interleaved(const std::vector<Command> &commands, int rounds) {
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const Command &command = commands[(i + size_t(round)) % commands.size()];
            const ProcessResult result = runProcess(command.program, command.run);
            allEndedWell &= endedWell(command, result);
            times[command.label].push_back(result.seconds * 1000);
            Figures &figure = figures[command.label];
            figure.peakMiB = std::max(figure.peakMiB, result.peakMemoryKiB / 1024.0);
        }
    }
    for (auto &[label, samples] : times) {
        std::sort(samples.begin(), samples.end());
        figures[label].medianMs = samples[samples.size() / 2];
    }
    return figures;
}

void show(const std::map<std::string, Figures> &figures) {
    for (const auto &[label, figure] : figures)
        std::printf("  %-44s %9.2f ms %8.1f MiB\n", label.c_str(), figure.medianMs, figure.peakMiB);
}

bool target(const char *what, double value, double limit, const char *unit) {
    const bool met = value <= limit;
    std::printf("  %-52s %8.2f%s (target <= %g%s) %s\n", what, value, unit, limit, unit,
                met ? "met" : "MISSED");
    return met;
}

std::string label(const char *text, int count) {
    return std::string(text) + QLocale(QLocale::English).toString(count).toStdString() + " SDKs";
}

} // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Sizes sizes = quick ? quickSizes : fullSizes;
    const int firstPathArgument = quick ? 2 : 1;
    QTemporaryDir root;
    QTemporaryDir defaultScripts;
    const std::string scripts = argc > firstPathArgument ? std::string(argv[firstPathArgument])
                                                         : defaultScripts.path().toStdString();
    std::printf("Configurations:\n");
    const std::string real = installation(root, "real", {8, 0});
    const std::string small = installation(root, "small", {sizes.smallSdks, 0});
    const std::string large = installation(root, "large", {sizes.largeSdks, 0});
    const std::string padded = installation(root, "comments", {1, sizes.commentMiB << 20});
    const std::string firstSdk = generatedSdkName(1).toStdString();
    const std::string lastSmall = generatedSdkName(sizes.smallSdks).toStdString();
    const std::string lastLarge = generatedSdkName(sizes.largeSdks).toStdString();
    const std::string smallFenwyn = label("fenwyn -sdk <last>, ", sizes.smallSdks);
    const std::string largeFenwyn = label("fenwyn -sdk <last>, ", sizes.largeSdks);
    const std::string largeReader = label("bare reader loop, ", sizes.largeSdks);

    std::printf("\nStart-up (%d interleaved rounds; scripts written into %s):\n",
                sizes.startupRounds, scripts.c_str());
    ProcessRun noop;
    const auto startup = interleaved({{"QtCore program that does nothing", FENWYN_QT_NOOP, noop},
                                      fenwyn("fenwyn -list, 8 SDKs", real, {"-list"}),
                                      fenwyn("fenwyn -sdk <first> -script, 8 SDKs", real,
                                             {"-sdk", firstSdk, "-script", scripts + "/env.bat"})},
                                     sizes.startupRounds);
    show(startup);

    std::printf("\nScan (%d interleaved rounds):\n", sizes.scanRounds);
    const auto scan = interleaved({bareReader(label("bare reader loop, ", sizes.smallSdks), small),
                                   fenwyn(smallFenwyn, small, {"-sdk", lastSmall}),
                                   bareReader(largeReader, large),
                                   fenwyn(largeFenwyn, large, {"-sdk", lastLarge})},
                                  sizes.scanRounds);
    show(scan);

    std::printf("\nMemory, 1 SDK and %lld MiB of comments (%d rounds):\n",
                static_cast<long long>(sizes.commentMiB), sizes.commentRounds);
    const auto comments =
        interleaved({bareReader("bare reader loop, comments", padded),
                     fenwyn("fenwyn -sdk <first>, comments", padded, {"-sdk", firstSdk})},
                    sizes.commentRounds);
    show(comments);

    std::printf("\nTargets%s:\n", quick ? " (short run: shown, not held to)" : "");
    const double floorMs = startup.at("QtCore program that does nothing").medianMs;
    bool met = true;
    met &= target("-list / QtCore program", startup.at("fenwyn -list, 8 SDKs").medianMs / floorMs,
                  1.15, "x");
    met &= target("-script / QtCore program",
                  startup.at("fenwyn -sdk <first> -script, 8 SDKs").medianMs / floorMs, 2.0, "x");
    met &= target("largest configuration: fenwyn / bare reader",
                  scan.at(largeFenwyn).medianMs / scan.at(largeReader).medianMs, 1.3, "x");
    met &= target("growth: 4 times the SDKs",
                  scan.at(largeFenwyn).medianMs / scan.at(smallFenwyn).medianMs, 4.6, "x");
    met &= target("peak memory, 1 SDK and comments",
                  comments.at("fenwyn -sdk <first>, comments").peakMiB, 32, " MiB");
    met &= target("peak memory, largest configuration", scan.at(largeFenwyn).peakMiB, 90, " MiB");
    if (!allEndedWell)
        std::printf("A program did not end normally: the figures above do not count.\n");
    return allEndedWell && (met || quick) ? 0 : 1;
}
