// Runs the fenwyn of a QtCore 6 build and of a QtCore 5 build on the same hostile
// configurations and compares what a user gets from each, byte for byte: standard
// error, exit status and the script written. A difference that is not one of the known
// ones between the two releases' XML readers fails the run, with the seed, the case and
// its input. The cases are shared out among JOBS processes (by default one for each
// processor); each case depends on the seed and its index alone, so the result is the same
// for any number of them.
// With --builds first, the two are builds of the same QtCore (a change against the commit
// before it): every difference counts, and each configuration is also run with -sdk alone.
// Usage: qt_release_differential [--builds] FENWYN_QT6 FENWYN_QT5 [SEED [CASES [FIRST [JOBS]]]]
#include "hostile_configuration.h"
#include "process_runner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = 0;
    std::string standardError;
    std::string script;

    bool operator==(const Outcome &other) const {
        return status == other.status && standardError == other.standardError &&
               script == other.script;
    }
};

struct Home {
    QTemporaryDir directory;
    QString configurationPath;
    QString scriptPath;

    Home() {
        QDir(directory.path()).mkpath(QStringLiteral("Tools/VC/vcpackages"));
        configurationPath =
            directory.filePath(QStringLiteral("Tools/VC/vcpackages/WCE.VCPlatform.config"));
        scriptPath = directory.filePath(QStringLiteral("env.bat"));
    }
};

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

std::string fileOrMissing(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<no script>";
    return file.readAll().toStdString();
}

Outcome runTool(const std::string &program, const Home &home,
                const std::vector<std::string> &arguments) {
    QFile::remove(home.scriptPath);
    ProcessRun run;
    run.arguments = arguments;
    run.environment = {"VCInstallDir=Tools\\VC\\", "VSInstallDir=Tools\\"};
    run.workingDirectory = home.directory.path().toStdString();
    const ProcessResult result = runProcess(program, run);
    Outcome outcome;
    outcome.status = result.timedOut ? -2 : result.signal ? -3 : result.exitStatus;
    outcome.standardError = result.standardError;
    outcome.script = fileOrMissing(home.scriptPath);
    return outcome;
}

// QtCore 5's reader looks up the declared encoding, which is never applied, and refuses
// a name it does not know; QtCore 6's does not look it up.
bool isUnknownEncoding(const Outcome &qt5) {
    static const QRegularExpression line(
        QStringLiteral("^XML ERROR: \\d+ :  \"Encoding [^\"\n]* is unsupported\" \n"));
    return line.match(QString::fromStdString(qt5.standardError)).hasMatch();
}

// Debian's QtCore 5 refuses a name longer than 4096 characters; its QtCore 6 reads on.
bool isLongNameRefusal(const Outcome &qt5, const QByteArray &document) {
    static const QRegularExpression longRun(QStringLiteral("[^\\s<>/=\"'?!&;%\\[\\]]{4097}"));
    return QString::fromStdString(qt5.standardError)
               .contains(QStringLiteral("\"Length of XML attribute name exceeds "
                                        "implementation limits (4KiB characters).\"")) &&
           QString::fromLatin1(document).contains(longRun);
}

std::string escaped(const QByteArray &bytes) {
    std::string text;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            text += "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            text += c;
        else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            text += code;
        }
    }
    return text;
}

// Written at once, so that the reports of processes running side by side do not mix.
void reportDifference(unsigned seed, int index, const std::vector<std::string> &arguments,
                      const HostileConfiguration &input, const Outcome &qt6, const Outcome &qt5) {
    const QString saved = QStringLiteral("differential-%1-%2.config").arg(seed).arg(index);
    writeFile(saved, input.document);
    std::ostringstream report;
    report << "Difference at seed " << seed << ", case " << index << ", fenwyn";
    for (const std::string &word : arguments)
        report << " '" << escaped(QByteArray::fromStdString(word)) << "'";
    report << "\nInput (" << input.document.size() << " bytes, also in " << saved.toStdString()
           << "): " << escaped(input.document.left(2000))
           << (input.document.size() > 2000 ? "..." : "") << "\n";
    for (const auto &[release, outcome] : {std::pair{"QtCore 6", &qt6}, {"QtCore 5", &qt5}}) {
        report << release << ": status " << outcome->status << ", standard error '"
               << escaped(QByteArray::fromStdString(outcome->standardError)) << "', script '"
               << escaped(QByteArray::fromStdString(outcome->script)) << "'\n";
    }
    std::cerr << report.str() << std::flush;
}

struct Tally {
    int unknownEncodings = 0;
    int longNames = 0;
    int differences = 0;
    int scriptsWritten = 0; // by the first program: what the cases reach
    int refusals = 0;       // "Selected SDK is not valid!", by the first program
    bool complete = false;  // every case was run
};

// Whether the two programs are builds of one QtCore, not of the two releases.
bool sameRelease = false;

std::vector<std::vector<std::string>> commandLinesFor(const HostileConfiguration &input) {
    const std::string name = input.sdkName.toStdString();
    if (sameRelease)
        return {{"-list"}, {"-sdk", name}, {"-sdk", name, "-script", "env.bat"}};
    return {{"-list"}, {"-sdk", name, "-script", "env.bat"}};
}

// The cases [first, end), in a home of their own.
Tally compareCases(const std::string &qt6Program, const std::string &qt5Program, unsigned seed,
                   int first, int end) {
    Home home;
    Tally tally;
    for (int index = first; index < end; ++index) {
        // Each case from the seed and its index alone, so that one can be run again.
        std::seed_seq caseSeed{seed, unsigned(index)};
        std::mt19937 random(caseSeed);
        // Two builds of one release meet cmd's rules in every other case.
        const HostileConfiguration input =
            sameRelease && index % 2 == 1 ? cmdConfiguration(random) : hostileConfiguration(random);
        if (!writeFile(home.configurationPath, input.document)) {
            std::cerr << "Could not write " << home.configurationPath.toStdString() << "\n";
            return tally;
        }
        for (const std::vector<std::string> &arguments : commandLinesFor(input)) {
            const Outcome qt6 = runTool(qt6Program, home, arguments);
            const Outcome qt5 = runTool(qt5Program, home, arguments);
            tally.scriptsWritten += qt6.script != "<no script>";
            tally.refusals +=
                qt6.standardError.find("Selected SDK is not valid!") != std::string::npos;
            if (qt6 == qt5)
                continue;
            if (!sameRelease && isUnknownEncoding(qt5)) {
                ++tally.unknownEncodings;
            } else if (!sameRelease && isLongNameRefusal(qt5, input.document)) {
                ++tally.longNames;
            } else {
                ++tally.differences;
                reportDifference(seed, index, arguments, input, qt6, qt5);
            }
        }
    }
    tally.complete = true;
    return tally;
}

// Job k of `jobs` takes the k-th of as many runs of about equal length, in a process of
// its own that hands its tally back through a pipe.
struct Job {
    pid_t process = -1;
    int tallyPipe = -1;
};

Job startJob(const std::string &qt6Program, const std::string &qt5Program, unsigned seed, int first,
             int end) {
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t process = fork();
    if (process == 0) {
        close(ends[0]);
        const Tally tally = compareCases(qt6Program, qt5Program, seed, first, end);
        const bool sent = write(ends[1], &tally, sizeof tally) == ssize_t(sizeof tally);
        _exit(sent ? 0 : 2);
    }
    close(ends[1]);
    if (process < 0) {
        close(ends[0]);
        return {};
    }
    return {process, ends[0]};
}

// The job's tally, incomplete when it did not run every case or ended otherwise.
Tally finishJob(const Job &job) {
    Tally tally;
    if (job.process < 0)
        return tally;
    if (read(job.tallyPipe, &tally, sizeof tally) != ssize_t(sizeof tally))
        tally = Tally{};
    close(job.tallyPipe);
    int status = 0;
    if (waitpid(job.process, &status, 0) != job.process || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        tally.complete = false;
    return tally;
}

} // namespace

int main(int argc, char **argv) {
    sameRelease = argc > 1 && std::string(argv[1]) == "--builds";
    if (sameRelease) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::cerr << "usage: qt_release_differential [--builds] FENWYN_QT6 FENWYN_QT5 [SEED "
                     "[CASES [FIRST [JOBS]]]]\n";
        return 2;
    }
    const std::string qt6Program = argv[1];
    const std::string qt5Program = argv[2];
    const unsigned seed = argc > 3 ? unsigned(std::stoul(argv[3])) : 1;
    const int cases = argc > 4 ? std::stoi(argv[4]) : 1000;
    const int first = argc > 5 ? std::stoi(argv[5]) : 0;
    const int processors = int(std::thread::hardware_concurrency());
    const int jobs = std::max(1, std::min(cases, argc > 6 ? std::stoi(argv[6]) : processors));
    std::vector<Job> started;
    for (int job = 0; job < jobs; ++job) {
        const int from = first + int(static_cast<long long>(cases) * job / jobs);
        const int to = first + int(static_cast<long long>(cases) * (job + 1) / jobs);
        started.push_back(startJob(qt6Program, qt5Program, seed, from, to));
    }
    Tally total;
    total.complete = true;
    for (const Job &job : started) {
        const Tally tally = finishJob(job);
        total.unknownEncodings += tally.unknownEncodings;
        total.longNames += tally.longNames;
        total.differences += tally.differences;
        total.scriptsWritten += tally.scriptsWritten;
        total.refusals += tally.refusals;
        total.complete = total.complete && tally.complete;
    }
    std::cout << (sameRelease ? "The two builds" : "QtCore 6 against 5") << ", seed " << seed
              << ", cases " << first << " to " << first + cases - 1 << " in " << jobs
              << " processes: ";
    if (!sameRelease)
        std::cout << total.unknownEncodings << " runs differ by an unknown encoding, "
                  << total.longNames << " by a name over 4096 characters, ";
    std::cout << total.differences << (sameRelease ? " runs differ" : " otherwise") << " ("
              << total.scriptsWritten << " scripts written, " << total.refusals
              << " SDKs refused)\n";
    if (!total.complete) {
        std::cerr << "Not every case was compared\n";
        return 2;
    }
    return total.differences == 0 ? 0 : 1;
}
