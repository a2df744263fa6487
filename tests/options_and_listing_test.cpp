// The tool's options and what it prints: the usage and the version, the list of SDKs,
// the settings of the chosen one and what it refuses to give, the words as each host
// hands them over, and standard error under the fatal switch or without a reader.
#include "end_to_end.h"
#include "long_text.h"
#include "qt_printers.h"
#include "usage_text.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kUsage = kUsageText;
const std::string kVersion = kVersionLine;

// An SDK of each kind the options pick and the printed settings show: supported or not,
// incomplete, twice named, with characters XML escapes, line breaks and bytes beyond
// ASCII in its name or lists.
QByteArray sampleConfiguration() {
    return configurationOf(
        defaultPlatform() +
        platform("Old SDK", "4", "$(VCInstallDir)ce\\include", "$(VCInstallDir)ce\\lib",
                 "$(PATH)") +
        futurePlatform() +
        platform("Broken SDK", "5", "$(VCInstallDir)ce\\include", "", "$(PATH)") +
        platform("Twin", "5", "first", "first", "first") +
        platform("Twin", "5", "second", "second", "second") +
        platform("AT&amp;T SDK", "5", "C:\\AT&amp;T\\inc", "C:\\lib|x", "C:\\a&gt;b;%PATH%") +
        platform("Split&#10;Name", "5", "i", "l", "p") +
        platform("Split Path", "5", "i", "l", "a&#13;b") +
        platform("caf\xe9 &#x3A9;", "5", "\xe9", "&#x3A9;", "p") +
        platform("Omega SDK", "5", "caf\xe9\\inc", "&#x3A9;\\lib", "p") +
        platform("No Include", "5", "", "l", "p") + platform("No Path", "5", "i", "l", "") +
        platform("Split Include", "5", "a&#10;b", "l", "p") +
        platform("Split Library", "5", "i", "a&#13;b", "p"));
}

const std::string kList = "Available SDKs: \n"
                          "SDK Name: \"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\" \n"
                          "SDK Name: \"Old SDK\" \n"
                          "SDK Name: \"Future SDK\" \n"
                          "SDK Name: \"Broken SDK\" \n"
                          "SDK Name: \"Twin\" \n"
                          "SDK Name: \"Twin\" \n"
                          "SDK Name: \"AT&T SDK\" \n"
                          "SDK Name: \"Split\nName\" \n"
                          "SDK Name: \"Split Path\" \n"
                          "SDK Name: \"caf\xe9 ?\" \n"
                          "SDK Name: \"Omega SDK\" \n"
                          "SDK Name: \"No Include\" \n"
                          "SDK Name: \"No Path\" \n"
                          "SDK Name: \"Split Include\" \n"
                          "SDK Name: \"Split Library\" \n";

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(sampleConfiguration()) {}
};

TEST_F(Fenwyn, HandlesItsOptions) {
    const Case cases[] = {
        {{}, kUsage, 0},
        {{"-help"}, kUsage, 0},
        {{"-HeLp", "-bogus"}, kUsage, 0},
        {{"-list", "-help"}, kUsage, 0},
        {{"-bogus", "-help"}, "Unknown option:-bogus\n" + kUsage, kStatusMinusOne},
        {{"-FOO"}, "Unknown option:-FOO\n" + kUsage, kStatusMinusOne},
        {{"-sdk"}, "No SDK specified.\n", kStatusMinusOne},
        {{"-script"}, "No scriptfile specified.\n", kStatusMinusOne},
        {{"-list "}, "Unknown option:-list \n" + kUsage, kStatusMinusOne},
        {{"-help", "-version"}, kUsage, 0},
        {{"-bogus", "--version"}, "Unknown option:-bogus\n" + kUsage, kStatusMinusOne},
        {{"-versions"}, "Unknown option:-versions\n" + kUsage, kStatusMinusOne},
        {{"/help"}, "Unknown option:/help\n" + kUsage, kStatusMinusOne},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
}

// The words other programs are asked by write what was asked for on standard output,
// with the host's line ends, and nothing on standard error; the fatal switch changes
// nothing, as no warning is written.
TEST_F(Fenwyn, PrintsTheHelpAndVersionAskedForOnStandardOutput) {
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {"--help", {"--help"}, kUsage},
        {"--help before an unknown word", {"--HeLp", "-bogus"}, kUsage},
        {"/?", {"/?"}, kUsage},
        {"-version", {"-version"}, kVersion},
        {"-version before an unknown word", {"-VERSION", "-bogus"}, kVersion},
        {"--version", {"--version"}, kVersion},
        {"--version in capitals", {"--VERSION"}, kVersion},
        {"-version before -help", {"-version", "-help"}, kVersion},
        {"-version after a script's options",
         {"-sdk", "Future SDK", "-script", "env.bat", "-version"},
         kVersion},
    };
    for (const auto &c : cases) {
        for (const std::vector<std::string> &environment :
             {std::vector<std::string>{}, std::vector<std::string>{"QT_FATAL_WARNINGS="}}) {
            SCOPED_TRACE(std::string(c.name) + (environment.empty() ? "" : " under the switch"));
            const ProcessResult result = runForOutput(c.arguments, environment);
            EXPECT_SAME_TEXT(result.standardOutput, onStandardError(c.output));
            EXPECT_SAME_TEXT(result.standardError, "");
            EXPECT_EQ(result.exitStatus, 0);
        }
    }
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
}

TEST_F(Fenwyn, ListsEverySdkInFileOrder) {
    expectRun(run({"-list"}), {{"-list"}, kList, 0});
    expectRun(run({"-LIST", "-sdk", "Old SDK", "-script", "env.bat"}), {{"-LIST"}, kList, 0});
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
}

TEST_F(Fenwyn, PrintsTheSettingsOfTheChosenSdk) {
    const std::string defaultSettings =
        kPleaseSetUp +
        "PATH=Tools\\VC\\ce\\bin\\x86_arm;Tools\\VC\\bin;%PATH% \n"
        "INCLUDE=Tools\\VC\\ce\\include;Tools\\SmartDevices\\SDK\\PocketPC2005\\include \n"
        "LIB=Tools\\VC\\ce\\lib\\ARMV4I \n";
    const Case cases[] = {
        {{"-sdk", ""}, kDefaultNotice + defaultSettings, 0},
        {{"-sdk", "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)"}, defaultSettings, 0},
        {{"-sdk", "Old SDK"},
         "Selected SDK is not officially supported and might not work\n" + kPleaseSetUp +
             "PATH=%PATH% \nINCLUDE=Tools\\VC\\ce\\include \nLIB=Tools\\VC\\ce\\lib \n",
         0},
        {{"-sdk", "Future SDK"}, kFutureSettings, 0},
        {{"-sdk", "Split\nName"}, kFutureSettings, 0}, // a printed line may break
        {{"-sdk", "Twin"}, kPleaseSetUp + "PATH=first \nINCLUDE=first \nLIB=first \n", 0},
        {{"-sdk", "AT&T SDK"},
         kPleaseSetUp + "PATH=C:\\a>b;%PATH% \nINCLUDE=C:\\AT&T\\inc \nLIB=C:\\lib|x \n",
         0},
        {{"-sdk", "Split Path"}, kPleaseSetUp + "PATH=a\rb \nINCLUDE=i \nLIB=l \n", 0},
        {{"-sdk", "Omega SDK"}, kPleaseSetUp + "PATH=p \nINCLUDE=caf\xe9\\inc \nLIB=?\\lib \n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
}

TEST_F(Fenwyn, RefusesWhatItCannotGive) {
    const Case cases[] = {
        {{"-sdk", "Nope"}, "Could not find specified SDK: Nope\n", kStatusMinusOne},
        {{"-sdk", "old sdk"}, "Could not find specified SDK: old sdk\n", kStatusMinusOne},
        {{"-sdk", "Old SDK "}, "Could not find specified SDK: Old SDK \n", kStatusMinusOne},
        {{"-sdk", "Broken SDK"}, "Selected SDK is not valid!\n", kStatusMinusOne},
        {{"-sdk", "Broken SDK", "-script", "env.bat"},
         "Selected SDK is not valid!\n",
         kStatusMinusOne},
        {{"-sdk", "No Include"}, "Selected SDK is not valid!\n", kStatusMinusOne},
        {{"-sdk", "No Path"}, "Selected SDK is not valid!\n", kStatusMinusOne},
        // A line break in a script line would start a command of its own.
        {{"-sdk", "Split\nName", "-script", "env.bat"},
         "SDK name: an LF at 6 would end the line for cmd \nSelected SDK is not valid!\n",
         kStatusMinusOne},
        {{"-sdk", "Split Path", "-script", "env.bat"},
         "PATH: a CR at 2 would end the line for cmd \nSelected SDK is not valid!\n",
         kStatusMinusOne},
        {{"-sdk", "Split Include", "-script", "env.bat"},
         "INCLUDE: an LF at 2 would end the line for cmd \nSelected SDK is not valid!\n",
         kStatusMinusOne},
        {{"-sdk", "Split Library", "-script", "env.bat"},
         "LIB: a CR at 2 would end the line for cmd \nSelected SDK is not valid!\n",
         kStatusMinusOne},
        {{"-sdk", "-list"}, "Could not find specified SDK: -list\n", kStatusMinusOne},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
}

// Windows gives a program one command line, which the C runtime splits into words; the
// options and the script's name must be read from the same words. Its program word runs
// on past a closing quote, this runtime reads "" inside quotes as a quote, and the ANSI
// code page of the run (1252) turns a full-width quote into '"', which must not end or
// start a quoted word.
TEST_F(Fenwyn, ReadsTheOptionsAndTheScriptNameFromTheSameWords) {
    if (!kWindowsHost)
        GTEST_SKIP() << "a POSIX program is given its words, not a line to split";
    struct LineCase {
        const char *commandLine; // UTF-8
        std::string messages;
        int exitStatus;
        const char *file; // written with the default SDK's script, when set
    } cases[] = {
        {"\"C:\\fenwyn\\fenwyn.exe\"x -script env.bat", kDefaultNotice, 0, "env.bat"},
        {"fenwyn.exe -script \"a\"\"b\" -script\"\" env.bat", kDefaultNotice, 0, "env.bat"},
        {"fenwyn.exe -script \"a\xef\xbc\x82 b.bat\"", kDefaultNotice, 0, "a\xef\xbc\x82 b.bat"},
        // The 8-bit word is the code page's: best-fit characters, '?' for the rest.
        {"fenwyn.exe -script x.bat -\xef\xbc\x82\xe6\x9d\xb1\xce\xa9",
         "Unknown option:-\"?O\n" + kUsage, kStatusMinusOne, nullptr},
    };
    for (const LineCase &c : cases) {
        if (c.file != nullptr)
            QFile::remove(home.directory.filePath(QString::fromUtf8(c.file)));
        ProcessRun request;
        request.commandLine = c.commandLine;
        const ProcessResult result = home.run(request);
        EXPECT_SAME_TEXT(result.standardError, onStandardError(c.messages)) << c.commandLine;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.commandLine;
        if (c.file != nullptr) {
            EXPECT_SAME_TEXT(file(c.file), kDefaultScript) << c.commandLine;
        }
    }
    EXPECT_SAME_TEXT(file("-script"), "<missing>");
    EXPECT_SAME_TEXT(file("x.bat"), "<missing>");
}

// Under QT_FATAL_WARNINGS every warning is the last line, and the status is 1.
TEST_F(Fenwyn, EndsAtTheFirstWarningUnderTheFatalSwitch) {
    const Case cases[] = {
        {{"-bogus"}, "Unknown option:-bogus\n", 1},
        {{"-sdk"}, "No SDK specified.\n", 1},
        {{"-script"}, "No scriptfile specified.\n", 1},
        {{"-script", "env.bat"}, kDefaultNotice, 1},
        {{"-sdk", "Nope"}, "Could not find specified SDK: Nope\n", 1},
        {{"-sdk", "Broken SDK"}, "Selected SDK is not valid!\n", 1},
        {{"-sdk", "Broken SDK", "-script", "env.bat"}, "Selected SDK is not valid!\n", 1},
        // The reason is not a warning: the refusal after it is the line that ends the run.
        {{"-sdk", "Split Path", "-script", "env.bat"},
         "PATH: a CR at 2 would end the line for cmd \nSelected SDK is not valid!\n",
         1},
        {{"-sdk", "Old SDK", "-script", "env.bat"},
         "Selected SDK is not officially supported and might not work\n",
         1},
        {{"-sdk", "Future SDK", "-script", "missing/env.bat"},
         "Could not open target script file\n",
         1},
        {{"-sdk", "Future SDK", "-script", "."}, "Could not open target script file\n", 1},
        {{"-list"}, kList, 0},
        {{"-help"}, kUsage, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments, {"QT_FATAL_WARNINGS="}), c);
    }
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");

    writeConfiguration("<R><A></B></R>");
    expectRun(run({"-list"}, {"QT_FATAL_WARNINGS=1"}),
              {{"-list"}, "XML ERROR: 1 :  \"Opening and ending tag mismatch.\" \n", 1});
    expectRun(run({"-list"}, {"QT_FATAL_WARNINGS=1"}, false), {{"-list"}, kNoSdk, 1});
}

// The file system on a POSIX host takes a name as bytes; on Windows a command-line word
// arrives through the wide command line, and raw bytes cannot be typed at all.
TEST_F(Fenwyn, TakesArgumentBytesAsTheyCome) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows programs get their words through a code page, not as bytes";
    const Case cases[] = {
        {{"-\xe9"}, "Unknown option:-?\n" + kUsage, kStatusMinusOne},
        {{"-sdk", "caf\xe9 ?"}, "Could not find specified SDK: caf? ?\n", kStatusMinusOne},
        // The name is read as UTF-8 that may begin with a byte-order mark, and only that
        // is dropped: EF BC BF is U+FF3F.
        {{"-sdk", "\xef\xbc\xbf"
                  "Future SDK"},
         "Could not find specified SDK: ?Future SDK\n",
         kStatusMinusOne},
        {{"-sdk", "\xef\xbb\xbf"
                  "Future SDK"},
         "Could not find specified SDK: Future SDK\n",
         kStatusMinusOne},
        // U+00E9 in three bytes is no character: one '?', not the byte 0xE9.
        {{"-sdk", "\xe0\x83\xa9"}, "Could not find specified SDK: ?\n", kStatusMinusOne},
        // No file name gives back these bytes, so no file is opened rather than another.
        {{"-sdk", "Future SDK", "-script", "caf\xe9.bat"},
         "Could not open target script file\n",
         kStatusMinusOne},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), c);
    }
    EXPECT_SAME_TEXT(file("caf\xc3\x83\xc2\xa9.bat"),
                     "<missing>"); // UTF-8 made of the bytes' Latin-1
    ASSERT_TRUE(QDir(home.directory.path()).mkpath(QFile::decodeName("Caf\xc3\xa9/VC/vcpackages")));
    ASSERT_TRUE(QFile::copy(home.configurationPath(),
                            home.directory.filePath(QFile::decodeName(
                                "Caf\xc3\xa9/VC/vcpackages/WCE.VCPlatform.config"))));
    expectRun(
        run({"-sdk", "Future SDK"}, {"VCInstallDir=Caf\xc3\xa9\\VC\\", "VSInstallDir=x"}, false),
        {{"Caf\xc3\xa9"}, kFutureSettings, 0});
    expectRun(run({"-sdk", "Future SDK"}, {"VCInstallDir=Caf\xe9\\VC\\", "VSInstallDir=x"}, false),
              {{"Caf\xe9"}, kNoSdk, kStatusMinusOne});
}

// A reader of standard error that has gone makes every line a failed write, nothing more.
#ifdef FENWYN_WRITE_LOG_SHIM
// The writes the tool made to its standard streams, as the write log shim records them.
struct StreamWrite {
    int descriptor;
    std::string bytes;
};

std::vector<StreamWrite> streamWrites(const std::string &log) {
    std::vector<StreamWrite> writes;
    for (size_t at = 0; at < log.size();) {
        const size_t headEnd = log.find('\n', at);
        if (headEnd == std::string::npos)
            break;
        int descriptor = 0;
        size_t size = 0;
        if (std::sscanf(log.c_str() + at, "%d %zu", &descriptor, &size) != 2)
            break;
        writes.push_back({descriptor, log.substr(headEnd + 1, size)});
        at = headEnd + 1 + size;
    }
    return writes;
}
#endif

// Each line is one write of its text and its line end, so that runs sharing one log (a
// parallel build) never split each other's lines.
TEST_F(Fenwyn, WritesEachLineInOneWrite) {
#ifndef FENWYN_WRITE_LOG_SHIM
    GTEST_SKIP() << "the write log shim is built for Linux only";
#else
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        int descriptor;
        std::string lines;
        int exitStatus;
    } cases[] = {
        {"the usage after an unknown word",
         {"-bogus"},
         2,
         "Unknown option:-bogus\n" + kUsage,
         kStatusMinusOne},
        {"the settings after a notice",
         {"-sdk", "Old SDK"},
         2,
         "Selected SDK is not officially supported and might not work\n" + kPleaseSetUp +
             "PATH=%PATH% \nINCLUDE=Tools\\VC\\ce\\include \nLIB=Tools\\VC\\ce\\lib \n",
         0},
        {"the version", {"--version"}, 1, kVersion, 0},
        {"the usage asked for on standard output", {"/?"}, 1, kUsage, 0},
    };
    const std::string log = home.directory.filePath(QStringLiteral("writes.log")).toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(log));
        const ProcessResult result = runForOutput(
            c.arguments, {"LD_PRELOAD=" FENWYN_WRITE_LOG_SHIM, "FENWYN_WRITE_LOG=" + log});
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        std::vector<std::string> expected;
        for (size_t at = 0; at < c.lines.size();) {
            const size_t end = c.lines.find('\n', at) + 1;
            expected.push_back(c.lines.substr(at, end - at));
            at = end;
        }
        std::vector<std::string> written;
        for (const StreamWrite &write : streamWrites(file("writes.log"))) {
            EXPECT_EQ(write.descriptor, c.descriptor) << write.bytes;
            written.push_back(write.bytes);
        }
        EXPECT_EQ(written, expected);
    }
#endif
}

TEST_F(Fenwyn, GoesOnWhenStandardErrorHasNoReader) {
    if (kWindowsHost)
        GTEST_SKIP() << "a broken pipe raises no signal on Windows";
    ProcessRun request;
    request.closedStandardError = true;
    request.arguments = {"-script", "env.bat"};
    ProcessResult result = home.run(request);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_SAME_TEXT(file("env.bat"), kDefaultScript);

    request.arguments = {"-sdk", "Nope"};
    result = home.run(request);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);

    QByteArray many;
    for (int i = 0; i < 3000; ++i)
        many += platform(QByteArray::number(i).constData(), "5", "i", "l", "p");
    writeConfiguration("<R>" + many + "</R>");
    request.arguments = {"-list"};
    result = home.run(request);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
}

} // namespace
