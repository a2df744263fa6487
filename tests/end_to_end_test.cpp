// Runs the built tool as a user would, in a temporary directory and with only the
// environment each case sets, and checks every byte it writes and how it ends.
#include "long_text.h"
#include "tool_home.h"
#include "usage_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#ifdef FENWYN_FAULT_SHIM
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#endif
#include <algorithm>

namespace {

const std::string kUsage = kUsageText;

const std::string kDefaultNotice =
    "No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK\n";
const std::string kNoSdk = "Could not find any installed SDK, aborting!\n";
const std::string kPleaseSetUp = "Please set up your environment with the following paths: \n";

QByteArray platform(const char *name, const char *major, const QByteArray &include,
                    const QByteArray &library, const QByteArray &path) {
    return QByteArray("\t<Platform Name=\"") + name + "\">\r\n\t\t<Directories Include=\"" +
           include + "\"\r\n\t\t\tLibrary=\"" + library + "\"\r\n\t\t\tPath=\"" + path +
           "\"\r\n\t\t\tReference=\"\" "
           "Source=\"\"/>\r\n\t\t<PlatformData>\r\n\t\t\t<PlatformName>" +
           name + "</PlatformName>\r\n\t\t\t<OSMajorVersion>" + major +
           "</OSMajorVersion>\r\n\t\t\t<OSMinorVersion>01</OSMinorVersion>\r\n"
           "\t\t\t<Macros><Macro Name=\"CEVER\" Value=\"0x501\"/></Macros>\r\n"
           "\t\t</PlatformData>\r\n\t</Platform>\r\n";
}

QByteArray sampleConfiguration() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VCPlatformConfigurationFile "
           "Version=\"9.00\">\r\n" +
           platform("Windows Mobile 5.0 Pocket PC SDK (ARMV4I)", "5",
                    "$(VCInstallDir)ce\\include;$(VSInstallDir)"
                    "SmartDevices\\SDK\\PocketPC2005\\include;",
                    "$(VCInstallDir)ce\\lib\\ARMV4I;",
                    "$(VCInstallDir)ce\\bin\\x86_arm;$(VCInstallDir)bin;$(PATH);") +
           platform("Old SDK", "4", "$(VCInstallDir)ce\\include", "$(VCInstallDir)ce\\lib",
                    "$(PATH)") +
           platform("Future SDK", "6", "i", "l", "p") +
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
           platform("Split Library", "5", "i", "a&#13;b", "p") +
           platform("&quot;A&amp;B&quot; &amp; &quot;&lt;x", "5",
                    "&quot;C:\\A&amp;B&quot;;C:\\X&amp;Y", "C:\\l", "C:\\p|q;&quot;C:\\r|s&quot;") +
           "</VCPlatformConfigurationFile>\r\n";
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
                          "SDK Name: \"Split Library\" \n"
                          "SDK Name: \"\"A&B\" & \"<x\" \n";

const std::string kDefaultScript =
    "@echo off\n"
    "echo Environment Selection:Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\n"
    "set PATH=Tools\\VC\\ce\\bin\\x86_arm;Tools\\VC\\bin;%PATH%\n"
    "set INCLUDE=Tools\\VC\\ce\\include;Tools\\SmartDevices\\SDK\\PocketPC2005\\include\n"
    "set LIB=Tools\\VC\\ce\\lib\\ARMV4I\n";

const std::string kFutureSettings = kPleaseSetUp + "PATH=p \nINCLUDE=i \nLIB=l \n";
const std::string kFutureScript =
    "@echo off\necho Environment Selection:Future SDK\nset PATH=p\nset INCLUDE=i\nset LIB=l\n";

using Names = std::vector<std::string>;

class Fenwyn : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.directory.isValid());
        writeConfiguration(sampleConfiguration());
    }

    void writeConfiguration(const QByteArray &bytes) { home.writeConfiguration(bytes); }

    ProcessResult run(std::vector<std::string> arguments, std::vector<std::string> extra = {},
                      bool prompt = true) {
        ProcessResult result = home.run(std::move(arguments), std::move(extra), prompt);
        EXPECT_EQ(result.signal, 0);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.standardOutput, "") << "the tool never writes to standard output";
        return result;
    }

    std::string file(const char *name) const { return home.file(name); }

    void writeFile(const char *name, const std::string &bytes) const {
        QFile written(home.directory.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly)) << name;
        written.write(bytes.data(), qint64(bytes.size()));
    }

    // The names in a directory below the working directory, sorted: a file left behind
    // shows here.
    Names names(const char *below = ".") const {
        Names sorted;
        for (const QString &name :
             QDir(home.directory.filePath(QString::fromLatin1(below)))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDir::Name))
            sorted.push_back(name.toStdString());
        return sorted;
    }

    ToolHome home;
};

struct Case {
    std::vector<std::string> arguments;
    std::string messages;
    int exitStatus;
};

void expectRun(const ProcessResult &result, const Case &c) {
    const std::string words = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_SAME_TEXT(result.standardError, onStandardError(c.messages)) << words;
    EXPECT_EQ(result.exitStatus, c.exitStatus) << words;
}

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
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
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
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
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
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
}

TEST_F(Fenwyn, WritesTheScriptAndNothingElse) {
    {
        QFile old(home.directory.filePath(QStringLiteral("env.bat")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    struct ScriptCase {
        std::vector<std::string> arguments;
        std::string messages;
        const char *file;
        std::string script;
    };
    const ScriptCase cases[] = {
        {{"-script", "env.bat"}, kDefaultNotice, "env.bat", kDefaultScript},
        {{"-sdk", "AT&T SDK", "-script", "x.bat", "-SCRIPT", "y.bat"},
         "",
         "y.bat",
         "@echo off\n"
         "echo Environment Selection:AT^&T SDK\n"
         "set PATH=C:\\a^>b;%PATH%\n"
         "set INCLUDE=C:\\AT^&T\\inc\n"
         "set LIB=C:\\lib^|x\n"},
        // cmd takes ^ & | < > as they are inside double quotes, and keeps a '^' there.
        {{"-sdk", "\"A&B\" & \"<x", "-script", "quoted.bat"},
         "",
         "quoted.bat",
         "@echo off\n"
         "echo Environment Selection:\"A&B\" ^& \"<x\n"
         "set PATH=C:\\p^|q;\"C:\\r|s\"\n"
         "set INCLUDE=\"C:\\A&B\";C:\\X^&Y\n"
         "set LIB=C:\\l\n"},
        {{"-sdk", "Omega SDK", "-script", "omega.bat"},
         "",
         "omega.bat",
         "@echo off\n"
         "echo Environment Selection:Omega SDK\n"
         "set PATH=p\n"
         "set INCLUDE=caf\xe9\\inc\n"
         "set LIB=?\\lib\n"},
        {{"-sdk", "Old SDK", "-script", "old.bat"},
         "Selected SDK is not officially supported and might not work\n",
         "old.bat",
         "@echo off\n"
         "echo Environment Selection:Old SDK\n"
         "set PATH=%PATH%\n"
         "set INCLUDE=Tools\\VC\\ce\\include\n"
         "set LIB=Tools\\VC\\ce\\lib\n"},
    };
    for (const ScriptCase &c : cases) {
        expectRun(run(c.arguments), {c.arguments, c.messages, 0});
        EXPECT_SAME_TEXT(file(c.file), c.script) << c.file;
    }
    EXPECT_SAME_TEXT(file("x.bat"), "<missing>"); // only the last -script counts
}

TEST_F(Fenwyn, ReportsAScriptItCouldNotOpen) {
    const Case cases[] = {
        {{"-sdk", "Future SDK", "-script", "missing/env.bat"},
         "Could not open target script file\n",
         kStatusMinusOne},
        {{"-sdk", "Future SDK", "-script", "."},
         "Could not open target script file\n",
         kStatusMinusOne},
        // -script "%OUT%" with OUT unset: a caller that goes on to run the script must not
        // run an old one.
        {{"-sdk", "Future SDK", "-script", ""},
         "Could not open target script file\n",
         kStatusMinusOne},
        {{"-script", ""}, kDefaultNotice + "Could not open target script file\n", kStatusMinusOne},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
    EXPECT_EQ(names(), (Names{"Tools"})); // nothing written anywhere
}

// The same file name reaches the file system on every host, whatever its characters.
TEST_F(Fenwyn, WritesTheScriptOfTheNameTyped) {
    for (const char *name :
         {"caf\xc3\xa9.bat", "win\xc5\x82.bat", "\xe6\x9d\xb1.bat", " env.bat"}) {
        expectRun(run({"-sdk", "Future SDK", "-script", name}), {{name}, "", 0});
        EXPECT_SAME_TEXT(file(name), kFutureScript) << name;
    }
    EXPECT_SAME_TEXT(file("winl.bat"), "<missing>");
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

// cmd reads a Ctrl-Z as a line end: a directory holding one would add a command line.
TEST_F(Fenwyn, RefusesAScriptLineThatCmdWouldSplit) {
    const std::vector<std::string> prompt = {"VCInstallDir=Tools\\VC\\", "VSInstallDir=C:\\VS\x1a"
                                                                         "calc.exe\x1arem "};
    expectRun(run({"-script", "env.bat"}, prompt, false),
              {{"-script"},
               kDefaultNotice + "INCLUDE: a Ctrl-Z at 26 would end the line for cmd \n"
                                "Selected SDK is not valid!\n",
               kStatusMinusOne});
    EXPECT_SAME_TEXT(file("env.bat"), "<missing>");
    expectRun(run({"-sdk", "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)"}, prompt, false),
              {{"-sdk"},
               kPleaseSetUp + "PATH=Tools\\VC\\ce\\bin\\x86_arm;Tools\\VC\\bin;%PATH% \n"
                              "INCLUDE=Tools\\VC\\ce\\include;C:\\VS\x1a"
                              "calc.exe\x1arem "
                              "\\SmartDevices\\SDK\\PocketPC2005\\include \n"
                              "LIB=Tools\\VC\\ce\\lib\\ARMV4I \n",
               0});
}

// What cmd would read otherwise than the script says is refused with -script, and a
// script from an earlier run stays as it was; the settings are printed as before.
TEST_F(Fenwyn, RefusesAScriptThatCmdWouldReadOtherwise) {
    struct Hole {
        const char *name;
        QByteArray include, library, path; // as the configuration writes them
        std::string printed;               // the three settings, one line each
        std::vector<std::string> prompt;   // the installation, when it takes part
        const char *script;
        std::string reason; // the line before the refusal
    };
    const std::vector<std::string> ownPrompt = {"VCInstallDir=Tools\\VC\\",
                                                "VSInstallDir=C:\\%\"%&mkdir M1\\"};
    const QByteArray longest(8180, 'x'); // with "set INCLUDE=", one byte too many
    const Hole holes[] = {
        // cmd replaces %...% first: %"% takes the quote that kept '&' as text.
        {"Percent quote",
         "i",
         "%&quot;%&amp;mkdir M1",
         "p",
         "PATH=p \nINCLUDE=i \nLIB=%\"%&mkdir M1 \n",
         {},
         "env.bat",
         "LIB: \"%\" at 1 is not part of a %NAME% reference"},
        {"Installation", "$(VSInstallDir)", "l", "p",
         "PATH=p \nINCLUDE=C:\\%\"%&mkdir M1 \nLIB=l \n", ownPrompt, "env.bat",
         "INCLUDE: \"%\" at 4 is not part of a %NAME% reference"},
        {"Own name",
         "%~dp0",
         "l",
         "p",
         "PATH=p \nINCLUDE=%~dp0 \nLIB=l \n",
         {},
         "e&mkdir M1.bat",
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"Arguments",
         "%1;%*",
         "%%",
         "50%",
         "PATH=50% \nINCLUDE=%1;%* \nLIB=%% \n",
         {},
         "env.bat",
         "PATH: \"%\" at 3 is not part of a %NAME% reference"},
        {"Substring",
         "%PATH:~0,1%",
         "l",
         "p",
         "PATH=p \nINCLUDE=%PATH:~0,1% \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        // A byte 0x80-0xFF may take what follows it as the second half of a character.
        {"Lead byte",
         "i",
         "C:\\a&#x81;&amp;mkdir M2",
         "p",
         "PATH=p \nINCLUDE=i \nLIB=C:\\a\x81&mkdir M2 \n",
         {},
         "env.bat",
         "LIB: \"\x81\" at 5 may read as one character with the \"&\" after it"},
        {"Pocket",
         "C:\\&#x83;|&#x83;P&#x83;b&#x83;g",
         "l",
         "p",
         "PATH=p \nINCLUDE=C:\\\x83|\x83P\x83"
         "b\x83g \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: \"\x83\" at 4 may read as one character with the \"|\" after it"},
        {"Caret",
         "&#xE9;^x",
         "&quot;&#xE9;&quot;&amp;mkdir M2",
         "C:\\caf&#xE9;",
         "PATH=C:\\caf\xe9 \nINCLUDE=\xe9^x \nLIB=\"\xe9\"&mkdir M2 \n",
         {},
         "env.bat",
         "PATH: \"\xe9\" at 7 may read as one character with the line end after it"},
        // A later line gets what an earlier one set, '&' and all.
        {"Earlier line",
         "$(PATH)",
         "l",
         "C:\\AT&amp;mkdir M4",
         "PATH=C:\\AT&mkdir M4 \nINCLUDE=%PATH% \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: %PATH% at 1 would put \"&\" outside quotes"},
        {"Earlier include",
         "C:\\AT&amp;T",
         "%include%",
         "p",
         "PATH=p \nINCLUDE=C:\\AT&T \nLIB=%include% \n",
         {},
         "env.bat",
         "LIB: %include% at 1 would put \"&\" outside quotes"},
        {"Long",
         longest,
         "l",
         "p",
         "PATH=p \nINCLUDE=" + longest.toStdString() + " \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: the line would be 8192 bytes, cmd reads at most 8191"},
        // cmd reads the include and library lines once it has put the new values in.
        {"Expanded",
         "C:\\" + QByteArray(3997, 'i') + ";$(PATH)",
         "C:\\lib",
         "C:\\" + QByteArray(4997, 'p'),
         "PATH=C:\\" + std::string(4997, 'p') + " \nINCLUDE=C:\\" + std::string(3997, 'i') +
             ";%PATH% \nLIB=C:\\lib \n",
         {},
         "env.bat",
         "INCLUDE: the line would be 9013 bytes once cmd puts in PATH, cmd reads at most 8191"},
        {"Expanded by one",
         "$(PATH)",
         "l",
         "C:\\" + QByteArray(8177, 'a'),
         "PATH=C:\\" + std::string(8177, 'a') + " \nINCLUDE=%PATH% \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: the line would be 8192 bytes once cmd puts in PATH, cmd reads at most 8191"},
        {"Expanded library",
         "$(PATH);i",
         "%INCLUDE%;$(PATH);xy",
         "C:\\" + QByteArray(4086, 'a'),
         "PATH=C:\\" + std::string(4086, 'a') + " \nINCLUDE=%PATH%;i \nLIB=%INCLUDE%;%PATH%;xy \n",
         {},
         "env.bat",
         "LIB: the line would be 8192 bytes once cmd puts in PATH and INCLUDE, cmd reads at most "
         "8191"},
        // A quote in PATH would quote the rest of the include line, '&' and all.
        {"Moved quote",
         "$(PATH);C:\\AT&amp;T",
         "l",
         "&quot;C:\\x",
         "PATH=\"C:\\x \nINCLUDE=%PATH%;C:\\AT&T \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: %PATH% at 1 would change what is quoted after it"},
    };
    QByteArray configuration = "<R>";
    for (const Hole &hole : holes)
        configuration += platform(hole.name, "5", hole.include, hole.library, hole.path);
    writeConfiguration(configuration + "</R>");
    const QByteArray earlier = "@echo off\r\nrem from an earlier run\r\n";
    for (const Hole &hole : holes) {
        QFile old(home.directory.filePath(QString::fromUtf8(hole.script)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(earlier);
        old.close();
        const bool prompt = hole.prompt.empty();
        expectRun(run({"-sdk", hole.name, "-script", hole.script}, hole.prompt, prompt),
                  {{hole.name}, hole.reason + " \nSelected SDK is not valid!\n", kStatusMinusOne});
        EXPECT_SAME_TEXT(file(hole.script), earlier.toStdString()) << hole.name;
        expectRun(run({"-sdk", hole.name}, hole.prompt, prompt),
                  {{hole.name}, kPleaseSetUp + hole.printed, 0});
    }
    EXPECT_FALSE(QDir(home.directory.filePath(QStringLiteral("M1"))).exists());
}

// Where VCInstallDir may point, as each host's file system takes it. Each place gets
// its own copy of the configuration.
TEST_F(Fenwyn, FindsTheInstallationWhereverTheVariableNamesIt) {
    struct Place {
        std::string vcInstallDir;
        const char *directory; // below the working directory
    };
    const std::string here = home.nativePath();
    std::vector<Place> places;
    if (kWindowsHost) {
        places = {
            {here + "\\Inst1\\VC\\", "Inst1/VC/vcpackages"}, // a drive, absolute
            {"Inst2\\VC", "Inst2/VC/vcpackages"},            // relative
            {QDir::fromNativeSeparators(QString::fromStdString(here)).toStdString() + "/Inst3/VC/",
             "Inst3/VC/vcpackages"},                 // forward slashes
            {"Inst4\\VC\\", "Inst4/VC/VCPackages"}}; // file names ignore case
    } else {
        places = {{"D:\\Inst1\\VC\\", "D:/Inst1/VC/vcpackages"}, // no drive letter mapping
                  {here + "/Inst2/VC\\", "Inst2/VC/vcpackages"}, // absolute
                  {"Inst3/VC/", "Inst3/VC/vcpackages"}};
    }
    QFile sample(home.configurationPath());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray configuration = sample.readAll();
    for (const Place &place : places) {
        const QDir packages(home.directory.filePath(QString::fromLatin1(place.directory)));
        ASSERT_TRUE(QDir().mkpath(packages.path()));
        QFile copy(packages.filePath(QStringLiteral("WCE.VCPlatform.config")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(configuration);
        copy.close();
        expectRun(run({"-sdk", "Future SDK"},
                      {"VCInstallDir=" + place.vcInstallDir, "VSInstallDir=Tools\\"}, false),
                  {{place.vcInstallDir}, kFutureSettings, 0});
    }
    if (!kWindowsHost) // names are exact here
        expectRun(run({"-list"}, {"VCInstallDir=inst3\\VC", "VSInstallDir=x"}, false),
                  {{"-list"}, kNoSdk, kStatusMinusOne});
}

TEST_F(Fenwyn, SaysSoWhenThereIsNoInstallation) {
    const Case cases[] = {{{"-list"}, kNoSdk, kStatusMinusOne},
                          {{"-sdk", "Future SDK"}, kNoSdk, kStatusMinusOne}};
    for (const Case &c : cases)
        expectRun(run(c.arguments, {}, false), c);
    expectRun(run({"-list"}, {"VSInstallDir="}, false), {{"-list"}, kNoSdk, kStatusMinusOne});
    expectRun(run({"-list"}, {"VCInstallDir=Tools\\VC", "VSInstallDir="}, false),
              {{"-list"}, kNoSdk, kStatusMinusOne});
    expectRun(run({"-list"}, {"VCInstallDir=Tools", "VSInstallDir=Tools"}, false),
              {{"-list"}, kNoSdk, kStatusMinusOne});
    writeConfiguration("");
    expectRun(run({"-list"}), {{"-list"}, kNoSdk, kStatusMinusOne});
}

TEST_F(Fenwyn, ReportsAMalformedConfigurationBeforeGivingUp) {
    struct ConfigurationCase {
        QByteArray configuration;
        std::string messages;
    };
    const ConfigurationCase cases[] = {
        {"<R>\r\n" + platform("A", "5", "i", "l", "p") + "<A></B></R>",
         "XML ERROR: 14 :  \"Opening and ending tag mismatch.\" \n"},
        // the file is read in pieces of 64 KiB: the first ends in the white space after the
        // keyword, and the line breaks that follow it count once
        {"<?xml" + QByteArray(64 * 1024 - 5, ' ') + "\r\r\n\t\n<x>" + QByteArray(70000, 'x'),
         "XML ERROR: 4 :  \"Expected 'version', but got '<'.\" \n"},
    };
    for (const ConfigurationCase &c : cases) {
        writeConfiguration(c.configuration);
        expectRun(run({"-list"}), {{"-list"}, c.messages + kNoSdk, kStatusMinusOne});
    }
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
    for (const Case &c : cases)
        expectRun(run(c.arguments, {"QT_FATAL_WARNINGS="}), c);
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
        // No file name gives back these bytes, so no file is opened rather than another.
        {{"-sdk", "Future SDK", "-script", "caf\xe9.bat"},
         "Could not open target script file\n",
         kStatusMinusOne},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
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

// Names and lists come out as the configuration's bytes make them, nothing dropped: to the
// XML reader a raw CR ends a line as CR LF does, and is a line feed in text and a space
// in an attribute; the spaces around a name belong to it.
TEST_F(Fenwyn, KeepsEveryByteOfTheConfiguration) {
    struct ConfigurationCase {
        QByteArray configuration;
        Case run;
    };
    const QByteArray platforms = "<R>" + platform("A\rB", "5", "i", "l", "p") +
                                 platform(" Spaced SDK ", "5", " i ", "l", "a\rb") + "</R>";
    const ConfigurationCase cases[] = {
        {platforms,
         {{"-list"}, "Available SDKs: \nSDK Name: \"A\nB\" \nSDK Name: \" Spaced SDK \" \n", 0}},
        {platforms, {{"-sdk", "A\nB"}, kFutureSettings, 0}},
        {platforms,
         {{"-sdk", " Spaced SDK "}, kPleaseSetUp + "PATH=a b \nINCLUDE= i  \nLIB=l \n", 0}},
        {"<R>\r<A>\r\r\n</B></R>",
         {{"-list"},
          "XML ERROR: 4 :  \"Opening and ending tag mismatch.\" \n" + kNoSdk,
          kStatusMinusOne}},
    };
    for (const ConfigurationCase &c : cases) {
        writeConfiguration(c.configuration);
        expectRun(run(c.run.arguments), c.run);
    }
}

// A device made here with the numbers of the system's full device: a test never writes to
// a name under /dev, where a faulty build run by root would replace the device.
TEST_F(Fenwyn, ReportsAScriptItCouldNotWriteCompletely) {
    if (kWindowsHost)
        GTEST_SKIP() << "no device nodes on Windows";
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may make a device node";
    ASSERT_TRUE(makeCharacterDevice(home.directory.filePath(QStringLiteral("full.bat")), 1, 7));
    // A small script fails when it is flushed on closing, a large one in the write itself.
    const Case cases[] = {
        {{"-sdk", "Future SDK", "-script", "full.bat"},
         "Could not write target script file\n",
         kStatusMinusOne},
        {{"-sdk", "Long SDK", "-script", "full.bat"},
         "Could not write target script file\n",
         kStatusMinusOne},
    };
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Long SDK", "5", QByteArray("C:\\include;").repeated(700),
                                QByteArray("C:\\library;").repeated(700),
                                QByteArray("C:\\bin;").repeated(1000)) +
                       "</R>");
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
    expectRun(run(cases[0].arguments, {"QT_FATAL_WARNINGS="}),
              {{"full.bat"}, "Could not write target script file\n", 1});
    EXPECT_EQ(names(), (Names{"Tools", "full.bat"}));
}

// The script there before, which a failed write must leave byte for byte.
const std::string kOldScript = "@echo off\nrem the script before\n";

// A file-size limit cuts a write short: write() returns the bytes it could put in, with
// no error, and a flush on closing fails. The signal the limit raises is left as a shell
// leaves it, so it would end a tool that did not ignore it.
TEST_F(Fenwyn, KeepsTheOldScriptWhenTheNewOneCouldNotBeWrittenWhole) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    // Each line of the wide script stays short, its whole is more than QFile buffers.
    const QByteArray list = QByteArray("C:\\include;").repeated(600);
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Wide SDK", "5", list, list, list) + "</R>");
    struct LimitCase {
        const char *sdk;
        unsigned long long fileSizeLimit;
    } cases[] = {
        {"Future SDK", 50},  // waits in the buffer, cut short when flushed on closing
        {"Wide SDK", 16384}, // written at once and cut short
        // One byte short: the last byte is left for a write of its own, which fails.
        {"Future SDK", kFutureScript.size() - 1},
    };
    // Names as long as the file system takes leave no room for a longer name beside them.
    const std::string names249 = std::string(245, 'e') + ".bat";
    const std::string names255 = std::string(251, 'e') + ".bat";
    for (const std::string &script : {std::string("env.bat"), names249, names255}) {
        for (const LimitCase &c : cases) {
            for (const bool scriptBefore : {true, false}) {
                QFile::remove(home.directory.filePath(QString::fromStdString(script)));
                if (scriptBefore)
                    writeFile(script.c_str(), kOldScript);
                ProcessRun request;
                request.arguments = {"-sdk", c.sdk, "-script", script};
                request.fileSizeLimit = c.fileSizeLimit;
                const ProcessResult result = home.run(request);
                EXPECT_EQ(result.signal, 0) << c.sdk;
                expectRun(result,
                          {{c.sdk}, "Could not write target script file\n", kStatusMinusOne});
                EXPECT_SAME_TEXT(file(script.c_str()), scriptBefore ? kOldScript : "<missing>")
                    << c.sdk << " " << script.size();
                const Names left = scriptBefore ? Names{"Tools", script} : Names{"Tools"};
                EXPECT_EQ(names(), left) << c.sdk << " " << script.size();
            }
        }
    }
}

// In a directory the caller may not write, the script is written in place, but only once
// there is room for all of it: a file-size limit fails before the old script changes.
TEST_F(Fenwyn, KeepsTheOldScriptInALockedDirectoryWhenTheNewOneDoesNotFit) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    const QString locked = home.directory.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const std::string longOld = kOldScript + std::string(100, 'x'); // longer than the limit
    const QFile::Permissions enterable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                         QFile::ExeUser | QFile::ReadOther | QFile::ExeOther;
    const unsigned long long needed = kFutureScript.size();
    const struct {
        std::string before;
        unsigned long long fileSizeLimit;
    } cases[] = {{kOldScript, 50},         {longOld, 50},
                 {kOldScript, needed - 1}, {kOldScript, needed},
                 {longOld, needed},        {kOldScript, 100000}}; // far above: no nearer to failing
    for (const auto &c : cases) {
        QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
        writeFile("locked/env.bat", c.before);
        ASSERT_TRUE(QFile::setPermissions(locked, enterable));
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "locked/env.bat"};
        request.fileSizeLimit = c.fileSizeLimit;
        request.heldToPermissions = true;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0);
        // A file may grow to the limit and no further, whatever it held before.
        const bool fits = c.fileSizeLimit >= needed;
        expectRun(result, {{std::to_string(c.fileSizeLimit)},
                           fits ? "" : "Could not write target script file\n",
                           fits ? 0 : kStatusMinusOne});
        EXPECT_SAME_TEXT(file("locked/env.bat"), fits ? kFutureScript : c.before)
            << c.fileSizeLimit;
        EXPECT_EQ(names("locked"), (Names{"env.bat"}));
    }
    QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
}

// Through symbolic links the same holds for the file where they end, and the links stay.
TEST_F(Fenwyn, KeepsTheOldScriptBehindLinksWhenTheNewOneCouldNotBeWrittenWhole) {
    if (kWindowsHost)
        GTEST_SKIP() << "Windows has no file-size limit";
    ASSERT_TRUE(QDir().mkpath(home.directory.filePath(QStringLiteral("sub"))));
    writeFile("sub/real.bat", kOldScript);
    const QString absolute = home.directory.filePath(QStringLiteral("sub/real.bat"));
    const struct {
        const char *name;
        QString target;
    } links[] = {
        {"relative.bat", QStringLiteral("sub/real.bat")},
        {"sub/absolute.bat", absolute},
        {"chained.bat", QStringLiteral("sub/absolute.bat")},
    };
    for (const auto &link : links)
        ASSERT_TRUE(
            QFile::link(link.target, home.directory.filePath(QString::fromLatin1(link.name))));
    for (const auto &link : links) {
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", link.name};
        request.fileSizeLimit = 50;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0) << link.name;
        expectRun(result, {{link.name}, "Could not write target script file\n", kStatusMinusOne});
        EXPECT_SAME_TEXT(file("sub/real.bat"), kOldScript) << link.name;
        for (const auto &kept : links)
            EXPECT_TRUE(
                QFileInfo(home.directory.filePath(QString::fromLatin1(kept.name))).isSymLink())
                << link.name << " " << kept.name;
        EXPECT_EQ(names(), (Names{"Tools", "chained.bat", "relative.bat", "sub"})) << link.name;
        EXPECT_EQ(names("sub"), (Names{"absolute.bat", "real.bat"})) << link.name;
    }
}

// Where no new file can be made beside the script (a directory the user may not write
// holding a script they may), the script is written in place. A script that its
// permission bits keep from being written is refused and kept, also to root.
TEST_F(Fenwyn, WritesTheScriptOnlyWhereItsPermissionsAllow) {
    if (kWindowsHost)
        GTEST_SKIP() << "a Windows directory has no permission bits";
    const QString locked = home.directory.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    writeFile("locked/env.bat", kOldScript);
    writeFile("locked/linked.bat", kOldScript);
    ASSERT_TRUE(QFile::link(QStringLiteral("locked/linked.bat"),
                            home.directory.filePath(QStringLiteral("into-locked.bat"))));
    writeFile("read-only.bat", kOldScript);
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions enterable =
        readable | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(
        QFile::setPermissions(home.directory.filePath(QStringLiteral("read-only.bat")), readable));
    writeFile("others-may.bat", kOldScript); // all but its owner may write it
    ASSERT_TRUE(QFile::setPermissions(home.directory.filePath(QStringLiteral("others-may.bat")),
                                      readable | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(locked, enterable));
    struct PermissionCase {
        const char *script;
        bool heldToPermissions; // as root: without the power to write past the bits
        std::string messages;
        int exitStatus;
        std::string after;
    };
    const std::string notOpened = "Could not open target script file\n";
    const PermissionCase cases[] = {
        {"locked/env.bat", true, "", 0, kFutureScript},
        {"into-locked.bat", true, "", 0, kFutureScript}, // from here to a script in there
        {"locked/new.bat", true, notOpened, kStatusMinusOne, "<missing>"},
        {"read-only.bat", false, notOpened, kStatusMinusOne, kOldScript},
        {"read-only.bat", true, notOpened, kStatusMinusOne, kOldScript},
        {"others-may.bat", true, notOpened, kStatusMinusOne, kOldScript},
    };
    for (const PermissionCase &c : cases) {
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", c.script};
        request.heldToPermissions = c.heldToPermissions;
        expectRun(home.run(request), {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
    }
    EXPECT_EQ(names("locked"), (Names{"env.bat", "linked.bat"}));
    EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("into-locked.bat"))).isSymLink());
    EXPECT_EQ(names(),
              (Names{"Tools", "into-locked.bat", "locked", "others-may.bat", "read-only.bat"}));
    QFile::setPermissions(locked, enterable | QFile::WriteOwner | QFile::WriteUser);
}

// The tool run as the user nobody (65534) by setpriv, with `capabilities` ("" for none),
// from the test's directory; as root only.
ProcessResult runAsNobody(const ToolHome &home, const char *capabilities, const char *script) {
    ProcessRun request;
    request.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    if (*capabilities != '\0') {
        request.arguments.push_back(std::string("--inh-caps=+") + capabilities);
        request.arguments.push_back(std::string("--ambient-caps=+") + capabilities);
    }
    for (const char *word : {FENWYN_BINARY, "-sdk", "Future SDK", "-script", script})
        request.arguments.push_back(word);
    request.environment = {"VCInstallDir=Tools\\VC\\", "VSInstallDir=Tools\\"};
    request.workingDirectory = home.nativePath();
    return runProcess("/usr/bin/setpriv", request);
}

// Why a test that runs the tool as another user cannot run here, or "" when it can.
std::string whyNotAsNobody() {
    if (kWindowsHost)
        return "Windows has no user IDs to switch to";
    if (!runningAsRoot())
        return "only root may run the tool as another user";
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        return "setpriv (util-linux) is not installed";
    return "";
}

// The user nobody reaches the installation: the capability below does not reach
// access(), which the search for it asks.
void openToOthers(const ToolHome &home, QFile::Permissions extra = {}) {
    const QString path = home.directory.path();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther |
                                                QFile::ExeOther | extra));
}

// One rule for every caller: a script that grants writing to no one is refused, also to
// an ordinary user who holds the power to override permissions (as root does); one with
// a write bit is left to what that power allows.
TEST_F(Fenwyn, RefusesAScriptWithNoWriteBitToACallerThatMayOverridePermissions) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home);
    const struct {
        const char *script;
        QFile::Permissions permissions;
        std::string messages;
        int exitStatus;
        std::string after;
    } cases[] = {
        {"read-only.bat", QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther,
         "Could not open target script file\n", kStatusMinusOne, kOldScript},
        {"owner-writes.bat",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
             QFile::ReadGroup | QFile::ReadOther,
         "", 0, kFutureScript},
    };
    for (const auto &c : cases) {
        writeFile(c.script, kOldScript);
        ASSERT_TRUE(QFile::setPermissions(home.directory.filePath(QString::fromLatin1(c.script)),
                                          c.permissions));
        expectRun(runAsNobody(home, "dac_override", c.script),
                  {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
    }
    EXPECT_EQ(names(), (Names{"Tools", "owner-writes.bat", "read-only.bat"}));
}

// A caller who may write someone else's script but not give a file to its owner writes
// it in place: the script keeps its owner, group and bits, as a shell's > keeps them.
// The same holds for a script the caller owns in a group they are not in.
TEST_F(Fenwyn, KeepsTheOwnerOfAScriptItCannotGiveANewFileTo) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home, QFile::WriteOther); // nobody may make a new file beside it
    const QString script = home.directory.filePath(QStringLiteral("shared.bat"));
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                                        QFile::ReadOther | QFile::WriteOther;
    const struct { unsigned owner, group; } cases[] = {{0, 0}, {65534, 0}};
    for (const auto &c : cases) {
        QFile::remove(script);
        writeFile("shared.bat", kOldScript);
        ASSERT_TRUE(giveFileTo(script, c.owner, c.group));
        ASSERT_TRUE(QFile::setPermissions(script, everyone));
        expectRun(runAsNobody(home, "", "shared.bat"), {{"shared.bat"}, "", 0});
        EXPECT_SAME_TEXT(file("shared.bat"), kFutureScript) << c.owner;
        const QFileInfo after(script);
        EXPECT_EQ(after.ownerId(), c.owner);
        EXPECT_EQ(after.groupId(), c.group) << c.owner;
        EXPECT_EQ(after.permissions(), everyone) << c.owner;
        EXPECT_EQ(names(), (Names{"Tools", "shared.bat"})) << c.owner;
    }
}

// A directory the user may write and enter but not read cannot be opened to flush its
// entries: the script is replaced all the same, left as the system keeps it.
TEST_F(Fenwyn, ReplacesAScriptInADirectoryTheUserMayNotRead) {
    if (const std::string why = whyNotAsNobody(); !why.empty())
        GTEST_SKIP() << why;
    openToOthers(home);
    const QString unreadable = home.directory.filePath(QStringLiteral("unreadable"));
    ASSERT_TRUE(QDir().mkpath(unreadable));
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const QFile::Permissions writeAndEnter = QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::WriteUser | QFile::ExeUser | QFile::WriteGroup |
                                             QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther;
    const QString script = unreadable + QStringLiteral("/env.bat");
    for (const bool scriptBefore : {false, true}) {
        ASSERT_TRUE(QFile::setPermissions(unreadable, all));
        QFile::remove(script);
        if (scriptBefore) {
            writeFile("unreadable/env.bat", kOldScript);
            ASSERT_TRUE(giveFileTo(script, 65534, 65534));
        }
        ASSERT_TRUE(QFile::setPermissions(unreadable, writeAndEnter));
        expectRun(runAsNobody(home, "", "unreadable/env.bat"), {{"unreadable/env.bat"}, "", 0});
        ASSERT_TRUE(QFile::setPermissions(unreadable, all));
        EXPECT_SAME_TEXT(file("unreadable/env.bat"), kFutureScript) << scriptBefore;
        EXPECT_EQ(names("unreadable"), (Names{"env.bat"})) << scriptBefore;
    }
}

// With no standard input the first file the tool opens gets descriptor 0, a descriptor
// like any other: the script's directory, a script with a second name written in place,
// a device.
TEST_F(Fenwyn, WritesTheScriptWithStandardInputClosed) {
    if (kWindowsHost)
        GTEST_SKIP() << "a Windows process gets no standard input descriptor to close";
    writeFile("old.bat", kOldScript);
    writeFile("twin.bat", kOldScript);
    ASSERT_TRUE(home.hardLink("twin.bat", "other.bat"));
    // A device made here with the numbers of the system's null device, as root only.
    const bool device =
        runningAsRoot() &&
        makeCharacterDevice(home.directory.filePath(QStringLiteral("null.bat")), 1, 3);
    for (const char *script : {"new.bat", "old.bat", "twin.bat", "null.bat"}) {
        if (!device && std::string(script) == "null.bat")
            continue;
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        request.closedStandardInput = true;
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.signal, 0) << script;
        expectRun(result, {{script}, "", 0});
    }
    for (const char *script : {"new.bat", "old.bat", "twin.bat", "other.bat"})
        EXPECT_SAME_TEXT(file(script), kFutureScript) << script;
    Names expected{"Tools", "new.bat", "old.bat", "other.bat", "twin.bat"};
    if (device)
        expected.push_back("null.bat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    if (device) {
        EXPECT_FALSE(QFileInfo(home.directory.filePath(QStringLiteral("null.bat"))).isFile());
    }
}

// A descriptor's name is written through as open() writes it: standard output here,
// named through /proc (where /dev/stdout leads) and through a link to that name beside
// the test. Neither the name nor the link is replaced.
TEST_F(Fenwyn, WritesTheScriptToAnOpenDescriptorAsItIs) {
    if (kWindowsHost)
        GTEST_SKIP() << "descriptors have no names on Windows";
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/1"),
                            home.directory.filePath(QStringLiteral("stdout.bat"))));
    for (const char *script : {"/proc/self/fd/1", "stdout.bat"}) {
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", script};
        const ProcessResult result = home.run(request);
        EXPECT_EQ(result.standardOutput, kFutureScript) << script;
        expectRun(result, {{script}, "", 0});
        EXPECT_EQ(names(), (Names{"Tools", "stdout.bat"}));
        EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("stdout.bat"))).isSymLink());
    }
}

#ifdef FENWYN_FAULT_SHIM
// The system's own failures, made by the fault shim (see fault_shim.cpp) for the files
// whose name starts with the prefix given: ".fenwyn-" is the new file made beside the
// script, "" every file.
std::vector<std::string> faults(const char *prefix, std::vector<std::string> settings) {
    settings.push_back(std::string("LD_PRELOAD=") + FENWYN_FAULT_SHIM);
    settings.push_back(std::string("FENWYN_FAULT_NAME=") + prefix);
    return settings;
}

ino_t inodeOf(const QString &name) {
    struct stat status {};
    return stat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_ino : 0;
}

// Every failure that can be seen before the first byte of the old script changes leaves
// it byte for byte, and no other file. Where the directory refuses a new file or the
// rename is refused, the script is written in place, and room for it is found first.
TEST_F(Fenwyn, KeepsTheOldScriptWhenTheFileSystemFails) {
    const std::string notWritten = "Could not write target script file\n";
    const std::string notOpened = "Could not open target script file\n";
    struct FaultCase {
        const char *what;
        std::vector<std::string> environment;
        bool alsoWithoutScript; // the same failure when there is no script yet
        std::string messages;
    };
    const FaultCase cases[] = {
        {"no room for a new file", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=28"}), true,
         notWritten},
        {"quota reached", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=122"}), true, notWritten},
        {"disk error on creating", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=5"}), true, notWritten},
        // Not a failure of the disk: the name, not the write, is at fault.
        {"name too long", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=36"}), true, notOpened},
        {"key of the directory not loaded", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=126"}), true,
         notOpened},
        {"no room for the new name", faults(".fenwyn-", {"FENWYN_FAULT_RENAME=28"}), true,
         notWritten},
        {"disk error on renaming", faults(".fenwyn-", {"FENWYN_FAULT_RENAME=5"}), true, notWritten},
        {"error on closing", faults(".fenwyn-", {"FENWYN_FAULT_CLOSE=5"}), true, notWritten},
        {"error on flushing", faults(".fenwyn-", {"FENWYN_FAULT_FSYNC=5"}), true, notWritten},
        {"locked directory, full disk",
         faults("", {"FENWYN_FAULT_CREATE=13", "FENWYN_FAULT_RESERVE=28"}), false, notWritten},
        {"locked directory, quota",
         faults("", {"FENWYN_FAULT_CREATE=1", "FENWYN_FAULT_RESERVE=122"}), false, notWritten},
        {"busy, full disk", faults("", {"FENWYN_FAULT_RENAME=16", "FENWYN_FAULT_RESERVE=28"}),
         false, notWritten},
        {"refused, size limit", faults("", {"FENWYN_FAULT_RENAME=1", "FENWYN_FAULT_RESERVE=27"}),
         false, notWritten},
        {"other device, quota", faults("", {"FENWYN_FAULT_RENAME=18", "FENWYN_FAULT_RESERVE=122"}),
         false, notWritten},
    };
    for (const FaultCase &c : cases) {
        for (const bool scriptBefore : {true, false}) {
            if (!scriptBefore && !c.alsoWithoutScript)
                continue;
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript);
            const ProcessResult result =
                run({"-sdk", "Future SDK", "-script", "env.bat"}, c.environment);
            expectRun(result, {{c.what}, c.messages, kStatusMinusOne});
            EXPECT_SAME_TEXT(file("env.bat"), scriptBefore ? kOldScript : "<missing>") << c.what;
            EXPECT_EQ(names(), (scriptBefore ? Names{"Tools", "env.bat"} : Names{"Tools"}))
                << c.what;
        }
    }
}

// The same file gets the new script (every other name of it sees it too), where no new
// file may take its place.
TEST_F(Fenwyn, WritesTheScriptInPlaceWhereItCannotBeReplaced) {
    const struct {
        const char *what;
        std::vector<std::string> environment;
    } cases[] = {
        {"busy (a file mounted on its own)", faults(".fenwyn-", {"FENWYN_FAULT_RENAME=16"})},
        {"refused (a sticky directory)", faults(".fenwyn-", {"FENWYN_FAULT_RENAME=1"})},
        {"on another device", faults(".fenwyn-", {"FENWYN_FAULT_RENAME=18"})},
        {"directory refuses new files", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=13"})},
        {"directory forbids new files", faults(".fenwyn-", {"FENWYN_FAULT_CREATE=1"})},
        {"an attribute the caller may not give", faults(".fenwyn-", {"FENWYN_FAULT_ATTRIBUTE=1"})},
        {"attributes that could not be read",
         faults("env.bat", {"FENWYN_FAULT_LIST_ATTRIBUTES=5"})},
    };
    const QString script = home.directory.filePath(QStringLiteral("env.bat"));
    for (const auto &c : cases) {
        QFile::remove(script);
        writeFile("env.bat", kOldScript + std::string(3000, 'x')); // longer than the new one
        const QByteArray name = QFile::encodeName(script);
        if (setxattr(name.constData(), "user.origin", "kept", 4, 0) != 0)
            GTEST_SKIP() << "the file system of the temporary directory keeps no attributes";
        const ino_t before = inodeOf(script);
        expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"}, c.environment),
                  {{c.what}, "", 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << c.what;
        EXPECT_EQ(inodeOf(script), before) << c.what;
        char origin[8] = {};
        EXPECT_EQ(getxattr(name.constData(), "user.origin", origin, sizeof origin), 4) << c.what;
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"})) << c.what;
    }
}

// The new script has taken the old one's place when its directory is flushed: a disk
// error there is reported, a file system that has no such flush is no error.
TEST_F(Fenwyn, ReportsADirectoryThatCouldNotBeFlushed) {
    const struct {
        const char *what;
        std::vector<std::string> environment;
        std::string messages;
        int exitStatus;
    } cases[] = {
        {"disk error", faults("", {"FENWYN_FAULT_DIRECTORY_FSYNC=5"}),
         "Could not write target script file\n", kStatusMinusOne},
        {"no such flush", faults("", {"FENWYN_FAULT_DIRECTORY_FSYNC=22"}), "", 0},
    };
    for (const auto &c : cases) {
        for (const bool scriptBefore : {true, false}) {
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript);
            expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"}, c.environment),
                      {{c.what}, c.messages, c.exitStatus});
            EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << c.what;
            EXPECT_EQ(names(), (Names{"Tools", "env.bat"})) << c.what;
        }
    }
}

// A file system that keeps no extended attributes has none to carry over: the script is
// replaced as anywhere else.
TEST_F(Fenwyn, ReplacesAScriptOnAFileSystemWithoutAttributes) {
    writeFile("env.bat", kOldScript);
    const QString script = home.directory.filePath(QStringLiteral("env.bat"));
    const ino_t before = inodeOf(script);
    expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"},
                  faults("env.bat", {"FENWYN_FAULT_LIST_ATTRIBUTES=95"})),
              {{"env.bat"}, "", 0});
    EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
    EXPECT_NE(inodeOf(script), before) << "replaced, not written in place";
    EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
}

// Only a link in /proc names an open descriptor: on any other file system a link to
// nothing yet is followed, and the script made where it ends, whatever that file
// system's type number (NFS has one lower than /proc's, ext4 a higher one).
TEST_F(Fenwyn, FollowsALinkToNothingYetOnEveryOtherFileSystem) {
    ASSERT_TRUE(
        QFile::link(QStringLiteral("new.bat"), home.directory.filePath(QStringLiteral("env.bat"))));
    for (const char *fileSystemType : {"26985", "61267"}) {
        QFile::remove(home.directory.filePath(QStringLiteral("new.bat")));
        expectRun(run({"-sdk", "Future SDK", "-script", "env.bat"},
                      faults("", {std::string("FENWYN_FAULT_FILE_SYSTEM=") + fileSystemType})),
                  {{fileSystemType}, "", 0});
        EXPECT_SAME_TEXT(file("new.bat"), kFutureScript) << fileSystemType;
        EXPECT_TRUE(QFileInfo(home.directory.filePath(QStringLiteral("env.bat"))).isSymLink());
        EXPECT_EQ(names(), (Names{"Tools", "env.bat", "new.bat"})) << fileSystemType;
    }
}

// A run stopped while its new file exists removes it and ends by the same signal, as any
// tool does; the old script stays.
TEST_F(Fenwyn, LeavesNothingBehindWhenStopped) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool scriptBefore : {true, false}) {
            QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
            if (scriptBefore)
                writeFile("env.bat", kOldScript);
            ProcessRun request;
            request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
            request.environment =
                faults(".fenwyn-", {"FENWYN_FAULT_SIGNAL=" + std::to_string(stop)});
            const ProcessResult result = home.run(request);
            EXPECT_EQ(result.signal, stop);
            EXPECT_SAME_TEXT(result.standardError, "") << stop;
            EXPECT_SAME_TEXT(file("env.bat"), scriptBefore ? kOldScript : "<missing>") << stop;
            EXPECT_EQ(names(), (scriptBefore ? Names{"Tools", "env.bat"} : Names{"Tools"})) << stop;
        }
    }
}

// A signal the caller ignores (as a shell ignores SIGINT for a job in the background)
// stays ignored: the tool, which inherits that, writes the script as if none came.
TEST_F(Fenwyn, LeavesAnIgnoredSignalIgnored) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        writeFile("env.bat", kOldScript);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
        request.environment = faults(".fenwyn-", {"FENWYN_FAULT_SIGNAL=" + std::to_string(stop)});
        const auto previous = signal(stop, SIG_IGN);
        const ProcessResult result = home.run(request);
        signal(stop, previous);
        EXPECT_EQ(result.signal, 0) << stop;
        expectRun(result, {{std::to_string(stop)}, "", 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript) << stop;
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"})) << stop;
    }
}

// A file system of its own below the test's directory, small enough to run out of inodes
// or space for real; only root may mount one.
class SmallDisk : public Fenwyn {
protected:
    bool mountSmallDisk(const char *options) {
        const QString where = home.directory.filePath(QStringLiteral("small"));
        if (!QDir().mkpath(where))
            return false;
        mountPoint = QFile::encodeName(where);
        mounted = mount("tmpfs", mountPoint.constData(), "tmpfs", 0, options) == 0;
        return mounted;
    }
    void TearDown() override {
        if (mounted)
            umount2(mountPoint.constData(), MNT_DETACH);
    }

    QByteArray mountPoint;
    bool mounted = false;
};

// Whatever runs out, the new file or the room to write the script in place, the old
// script stays byte for byte and nothing is left beside it.
TEST_F(SmallDisk, KeepsTheOldScriptWhenTheDiskRunsOut) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may mount a file system";
    const QByteArray list = QByteArray("C:\\include;").repeated(600); // more than a page
    writeConfiguration("<R>" + platform("Wide SDK", "5", list, list, list) + "</R>");
    const struct {
        const char *what;
        const char *options;
        bool fillSpace;       // or only take the last inode
        bool lockedDirectory; // the caller may not make a file there
    } cases[] = {
        {"no inode left", "size=64k,nr_inodes=3", false, false},
        {"no space left", "size=64k,nr_inodes=16", true, false},
        {"no space left to write in place", "size=64k,nr_inodes=16", true, true},
    };
    for (const auto &c : cases) {
        if (!mountSmallDisk(c.options))
            GTEST_SKIP() << "this system lets no one mount a file system here";
        writeFile("small/env.bat", kOldScript);
        QFile filler(home.directory.filePath(QStringLiteral("small/filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly)) << c.what;
        const QByteArray page(4096, 'f');
        while (c.fillSpace && filler.write(page) == page.size() && filler.flush()) {
        }
        filler.close();
        if (c.lockedDirectory) {
            ASSERT_EQ(chmod(mountPoint.constData(), 0555), 0);
        }
        ProcessRun request;
        request.arguments = {"-sdk", "Wide SDK", "-script", "small/env.bat"};
        request.heldToPermissions = true;
        expectRun(home.run(request),
                  {{c.what}, "Could not write target script file\n", kStatusMinusOne});
        EXPECT_SAME_TEXT(file("small/env.bat"), kOldScript) << c.what;
        EXPECT_EQ(names("small"), (Names{"env.bat", "filler"})) << c.what;
        umount2(mountPoint.constData(), MNT_DETACH);
        mounted = false;
    }
}
#endif

// A reader of standard error that has gone makes every line a failed write, nothing more.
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

// Runs the script the way a user does, with cmd.exe, and compares what cmd then holds in
// PATH, INCLUDE and LIB with the settings the tool prints, each %NAME% taken as cmd takes
// it; lists that would leave a file behind if any of their text ran as a command prove
// that nothing else runs. The Windows stage runs it in a double-byte code page as well.
TEST_F(Fenwyn, TheScriptSetsWhatTheToolPrintsWhenCmdRunsIt) {
    if (!kWindowsHost)
        GTEST_SKIP() << "needs Windows' own cmd.exe";
    const QByteArray longest(8182, 'x'); // "set PATH=" and these are a whole line
    writeConfiguration(
        "<R>" +
        platform("Plain", "5", "$(VCInstallDir)ce\\include;$(VSInstallDir)sdk\\inc",
                 "$(VCInstallDir)ce\\lib", "$(VCInstallDir)bin;$(PATH)") +
        platform("&quot;A&amp;B&quot; &amp; &quot;&lt;x", "5",
                 "&quot;C:\\A&amp;B&quot;;C:\\X&amp;Y|Z", "C:\\l^m",
                 "C:\\p|q;&quot;C:\\r|s&quot;;$(PATH)") +
        platform("Marker", "5", "C:\\x&amp;echo run&gt;marker1.txt",
                 "&quot;C:\\q&amp;echo run&gt;marker2.txt&quot;;C:\\y|echo run&gt;marker3.txt",
                 "C:\\z&lt;nul&amp;&amp;echo run&gt;marker4.txt;^&amp;echo run&gt;marker5.txt") +
        // What a line is given of an earlier one: the new PATH, the new INCLUDE.
        platform("References %Path%", "5", "$(PATH);%include%;%NONE%",
                 "%INCLUDE%&amp;mkdir M6;%LIB%", "&quot;C:\\AT&amp;T&quot;;C:\\p;$(PATH)") +
        platform("Quoted reference", "5", "&quot;%PATH%&amp;mkdir M7&quot;", "&quot;a%PATH%&quot;",
                 "C:\\AT&amp;T") +
        // Bytes 0x80-0xFF where cmd cannot mistake what follows them.
        platform("High bytes", "5", "&quot;&#x81;&amp;mkdir M8&#x83;|&quot;;C:\\",
                 "&#xE9;x;&#x81;&#x81;y;&#x3A9;", "C:\\caf&#xE9;;C:\\&#x83;&#x41;;x") +
        platform("Longest", "5", "i", "l", longest) +
        // The longest lines once cmd has put in the new PATH, and INCLUDE made of it.
        platform("Longest include", "5", "$(PATH)", "l", "C:\\" + QByteArray(8176, 'a')) +
        platform("Longest library", "5", "$(PATH);i", "%INCLUDE%;$(PATH);x",
                 "C:\\" + QByteArray(4086, 'a')) +
        "</R>");
    const std::vector<std::string> names = {
        "Plain",      "\"A&B\" & \"<x", "Marker",          "References %Path%", "Quoted reference",
        "High bytes", "Longest",        "Longest include", "Longest library"};
    std::vector<std::string> printed, scripts;
    for (size_t i = 0; i < names.size(); ++i) {
        const ProcessResult settings = run({"-sdk", names[i]});
        EXPECT_EQ(settings.exitStatus, 0) << names[i] << long_text::excerpt(settings.standardError);
        printed.push_back(settings.standardError);
        scripts.push_back("env" + std::to_string(i) + ".bat");
        const ProcessResult written = run({"-sdk", names[i], "-script", scripts.back()});
        EXPECT_EQ(written.exitStatus, 0) << names[i] << long_text::excerpt(written.standardError);
    }
    std::vector<std::string> strays;
    const std::vector<CmdOutcome> outcomes = home.runScriptsWithCmd(scripts, &strays);
    for (size_t i = 0; i < names.size(); ++i) {
        // The script holds the name as the configuration does, a byte per character.
        const CmdOutcome expected =
            expectedCmdOutcome(QString::fromStdString(names[i]).toLatin1(), printed[i]);
        EXPECT_SAME_TEXT(outcomes[i].echoed, expected.echoed) << names[i];
        EXPECT_SAME_TEXT(outcomes[i].path, expected.path) << names[i];
        EXPECT_SAME_TEXT(outcomes[i].include, expected.include) << names[i];
        EXPECT_SAME_TEXT(outcomes[i].library, expected.library) << names[i];
    }
    EXPECT_EQ(strays, std::vector<std::string>{}) << "a command of the lists ran";
}

// What a batch file that runs the tool sees of its status -1.
TEST_F(Fenwyn, TheStatusReachesCmdAsMinusOne) {
    if (!kWindowsHost)
        GTEST_SKIP() << "needs Windows' own cmd.exe";
    const QByteArray tool = QDir::toNativeSeparators(QStringLiteral(FENWYN_BINARY)).toUtf8();
    home.runBatch("status.bat",
                  "@echo off\r\n\"" + tool +
                      "\" -sdk Nope 2>nul\r\n"
                      "echo %ERRORLEVEL%>status.txt\r\n"
                      "if errorlevel 1 echo caught>caught.txt\r\n",
                  {"VCInstallDir=Tools\\VC\\", "VSInstallDir=Tools\\"});
    EXPECT_SAME_TEXT(file("status.txt"), "-1\r\n");
    EXPECT_SAME_TEXT(file("caught.txt"), "<missing>") << "if errorlevel 1 tests for 1 or more";
}

// What Windows keeps of a script it replaces, and what it writes in place: a hidden
// script stays hidden, a script with two names changes under both, a name of 250
// characters is replaced as a short one is, and a read-only script is refused and kept.
TEST_F(Fenwyn, ReplacesAScriptKeepingWhatWindowsKeepsOfIt) {
    if (!kWindowsHost)
        GTEST_SKIP() << "file attributes are Windows'";
    constexpr unsigned long kReadOnly = 0x1, kHidden = 0x2; // FILE_ATTRIBUTE_*
    const std::string longName = std::string(246, 'e') + ".bat";
    for (const char *name : {"hidden.bat", "linked.bat", "read-only.bat", longName.c_str()})
        writeFile(name, kOldScript);
    ASSERT_TRUE(home.hardLink("linked.bat", "twin.bat"));
    ASSERT_TRUE(home.setAttributes("hidden.bat", kHidden));
    ASSERT_TRUE(home.setAttributes("read-only.bat", kReadOnly));
    struct AttributeCase {
        const char *script;
        std::string messages;
        int exitStatus;
        std::string after;
        unsigned long attributes; // of these two, what the script has afterwards
    };
    const AttributeCase cases[] = {
        {"hidden.bat", "", 0, kFutureScript, kHidden},
        {"linked.bat", "", 0, kFutureScript, 0},
        {longName.c_str(), "", 0, kFutureScript, 0},
        {"read-only.bat", "Could not open target script file\n", kStatusMinusOne, kOldScript,
         kReadOnly},
    };
    for (const AttributeCase &c : cases) {
        expectRun(run({"-sdk", "Future SDK", "-script", c.script}),
                  {{c.script}, c.messages, c.exitStatus});
        EXPECT_SAME_TEXT(file(c.script), c.after) << c.script;
        EXPECT_EQ(home.attributes(c.script) & (kReadOnly | kHidden), c.attributes) << c.script;
    }
    EXPECT_SAME_TEXT(file("twin.bat"), kFutureScript);
    Names expected = {"Tools", "hidden.bat", "linked.bat", "read-only.bat", "twin.bat", longName};
    std::sort(expected.begin(), expected.end());
    Names left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

} // namespace
