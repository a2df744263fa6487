// What the end-to-end tests share: the fixture that runs the built tool in its own home
// over a sample configuration of the test file's own, the check of a run's messages and
// status, the pieces of a configuration, and the texts the tool gives in many tests.
#pragma once

#include "host_fixtures.h"
#include "tool_home.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

inline const std::string kDefaultNotice =
    "No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK\n";
inline const std::string kNoSdk = "Could not find any installed SDK, aborting!\n";
inline const std::string kPleaseSetUp =
    "Please set up your environment with the following paths: \n";

// The script of the default SDK of defaultPlatform(), run from the home.
inline const std::string kDefaultScript =
    "@echo off\n"
    "echo Environment Selection:Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\n"
    "set PATH=Tools\\VC\\ce\\bin\\x86_arm;Tools\\VC\\bin;%PATH%\n"
    "set INCLUDE=Tools\\VC\\ce\\include;Tools\\SmartDevices\\SDK\\PocketPC2005\\include\n"
    "set LIB=Tools\\VC\\ce\\lib\\ARMV4I\n";

// The settings and the script of Future SDK (futurePlatform()).
inline const std::string kFutureSettings = kPleaseSetUp + "PATH=p \nINCLUDE=i \nLIB=l \n";
inline const std::string kFutureScript =
    "@echo off\necho Environment Selection:Future SDK\nset PATH=p\nset INCLUDE=i\nset LIB=l\n";

// The script there before, which a failed write must leave byte for byte.
inline const std::string kOldScript = "@echo off\nrem the script before\n";

// One SDK of a configuration, as Visual Studio writes it (CR LF, tabs), with its name
// and lists as the file writes them.
QByteArray platform(const char *name, const char *major, const QByteArray &include,
                    const QByteArray &library, const QByteArray &path);
// Visual Studio's default SDK, with the lists it has in a real installation.
QByteArray defaultPlatform();
// An SDK of a later Windows CE with the shortest lists: PATH=p, INCLUDE=i, LIB=l.
QByteArray futurePlatform();
// A whole configuration file holding those SDKs, as Visual Studio starts and ends it.
QByteArray configurationOf(const QByteArray &platforms);

using Names = std::vector<std::string>;

// The built tool in a home of its own, which holds `sample` as its configuration when a
// test starts. Each test file derives its fixture with the sample its tests need.
class ToolTest : public testing::Test {
protected:
    explicit ToolTest(QByteArray sampleConfiguration);
    void SetUp() override;

    void writeConfiguration(const QByteArray &bytes) { home.writeConfiguration(bytes); }

    // A run of the tool that ends on its own, by a signal of none, and writes nothing to
    // standard output.
    ProcessResult run(std::vector<std::string> arguments, std::vector<std::string> extra = {},
                      bool prompt = true);
    // The same for the words that ask for a text on standard output (--help, /?, -version).
    ProcessResult runForOutput(std::vector<std::string> arguments,
                               std::vector<std::string> extra = {});

    std::string file(const char *name) const { return home.file(name); }
    void writeFile(const char *name, const std::string &bytes) const;

    // The names in a directory below the working directory, sorted: a file left behind
    // shows here.
    Names names(const char *below = ".") const;

    ToolHome home;

private:
    QByteArray sample;
};

// A run's words (which name the case in a failure), its messages as written with '\n' and
// its status.
struct Case {
    std::vector<std::string> arguments;
    std::string messages;
    int exitStatus;
};

// The run gave exactly those bytes on standard error, with the host's line ends, and that
// status.
void expectRun(const ProcessResult &result, const Case &c);

#ifdef FENWYN_FAULT_SHIM
// The system's own failures, made by the fault shim (see fault_shim.cpp) for the files
// whose name starts with the prefix given: "env.bat" the script, "" every file.
inline std::vector<std::string> faults(const char *prefix, std::vector<std::string> settings) {
    settings.push_back(std::string("LD_PRELOAD=") + FENWYN_FAULT_SHIM);
    settings.push_back(std::string("FENWYN_FAULT_NAME=") + prefix);
    return settings;
}

// Whether a run given FENWYN_FAULT_PAUSE=mark has come to its pause point within 20 s
// (the shim makes mark.reached there).
inline bool reachesPausePoint(const std::string &mark) {
    const QString reached = QString::fromStdString(mark + ".reached");
    for (int waited = 0; waited < 2000 && !QFile::exists(reached); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return QFile::exists(reached);
}
#endif
