// Runs the fenwyn of a QtCore 6 build and of a QtCore 5 build on the same hostile
// configurations and compares what a user gets from each, byte for byte: standard
// error, exit status and the script written. A difference that is not one of the known
// ones between the two releases' XML readers fails the run, with the seed, the case and
// its input. Usage: qt_release_differential FENWYN_QT6 FENWYN_QT5 [SEED [CASES [FIRST]]]
#include "hostile_configuration.h"
#include "process_runner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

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

void reportDifference(unsigned seed, int index, const std::vector<std::string> &arguments,
                      const HostileConfiguration &input, const Outcome &qt6, const Outcome &qt5) {
    const QString saved = QStringLiteral("differential-%1-%2.config").arg(seed).arg(index);
    writeFile(saved, input.document);
    std::cerr << "Difference at seed " << seed << ", case " << index << ", fenwyn";
    for (const std::string &word : arguments)
        std::cerr << " '" << escaped(QByteArray::fromStdString(word)) << "'";
    std::cerr << "\nInput (" << input.document.size() << " bytes, also in " << saved.toStdString()
              << "): " << escaped(input.document.left(2000))
              << (input.document.size() > 2000 ? "..." : "") << "\n";
    for (const auto &[release, outcome] : {std::pair{"QtCore 6", &qt6}, {"QtCore 5", &qt5}}) {
        std::cerr << release << ": status " << outcome->status << ", standard error '"
                  << escaped(QByteArray::fromStdString(outcome->standardError)) << "', script '"
                  << escaped(QByteArray::fromStdString(outcome->script)) << "'\n";
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::cerr
            << "usage: qt_release_differential FENWYN_QT6 FENWYN_QT5 [SEED [CASES [FIRST]]]\n";
        return 2;
    }
    const std::string qt6Program = argv[1];
    const std::string qt5Program = argv[2];
    const unsigned seed = argc > 3 ? unsigned(std::stoul(argv[3])) : 1;
    const int cases = argc > 4 ? std::stoi(argv[4]) : 1000;
    const int first = argc > 5 ? std::stoi(argv[5]) : 0;
    Home home;
    int unknownEncodings = 0;
    int longNames = 0;
    int differences = 0;
    for (int index = first; index < first + cases; ++index) {
        // Each case from the seed and its index alone, so that one can be run again.
        std::seed_seq caseSeed{seed, unsigned(index)};
        std::mt19937 random(caseSeed);
        const HostileConfiguration input = hostileConfiguration(random);
        if (!writeFile(home.configurationPath, input.document)) {
            std::cerr << "Could not write " << home.configurationPath.toStdString() << "\n";
            return 2;
        }
        const std::vector<std::vector<std::string>> commandLines = {
            {"-list"}, {"-sdk", input.sdkName.toStdString(), "-script", "env.bat"}};
        for (const std::vector<std::string> &arguments : commandLines) {
            const Outcome qt6 = runTool(qt6Program, home, arguments);
            const Outcome qt5 = runTool(qt5Program, home, arguments);
            if (qt6 == qt5)
                continue;
            if (isUnknownEncoding(qt5)) {
                ++unknownEncodings;
            } else if (isLongNameRefusal(qt5, input.document)) {
                ++longNames;
            } else {
                ++differences;
                reportDifference(seed, index, arguments, input, qt6, qt5);
            }
        }
    }
    std::cout << "QtCore 6 against 5, seed " << seed << ", cases " << first << " to "
              << first + cases - 1 << ": " << unknownEncodings
              << " runs differ by an unknown encoding, " << longNames
              << " by a name over 4096 characters, " << differences << " otherwise\n";
    return differences == 0 ? 0 : 1;
}
