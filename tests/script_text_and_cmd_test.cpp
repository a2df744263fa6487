// The script's text and what cmd.exe makes of it: the five lines as written, the
// escapes that keep cmd's special characters text, what is refused because cmd would
// read it otherwise, and, on Windows, cmd itself running the scripts.
#include "cmd_model.h"
#include "end_to_end.h"
#include "long_text.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>

#include <string>

namespace {

// SDKs whose names and lists hold what cmd reads in its own way: '&', '|', '>', quotes,
// bytes beyond ASCII, and the installation's variables.
QByteArray sampleConfiguration() {
    return configurationOf(
        defaultPlatform() +
        platform("Old SDK", "4", "$(VCInstallDir)ce\\include", "$(VCInstallDir)ce\\lib",
                 "$(PATH)") +
        platform("AT&amp;T SDK", "5", "C:\\AT&amp;T\\inc", "C:\\lib|x", "C:\\a&gt;b;%PATH%") +
        platform("Omega SDK", "5", "caf\xe9\\inc", "&#x3A9;\\lib", "p") +
        platform("&quot;A&amp;B&quot; &amp; &quot;&lt;x", "5",
                 "&quot;C:\\A&amp;B&quot;;C:\\X&amp;Y", "C:\\l", "C:\\p|q;&quot;C:\\r|s&quot;"));
}

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(sampleConfiguration()) {}
};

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
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments), {c.arguments, c.messages, 0});
        EXPECT_SAME_TEXT(file(c.file), c.script) << c.file;
    }
    EXPECT_SAME_TEXT(file("x.bat"), "<missing>"); // only the last -script counts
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
// script from an earlier run stays as it was; the settings are printed as before. A few
// whole runs for each rule: every reason and where its bounds lie are the unit table's
// (CmdReadingFault in environment_script_test.cpp).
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
        {"Substring",
         "%PATH:~0,1%",
         "l",
         "p",
         "PATH=p \nINCLUDE=%PATH:~0,1% \nLIB=l \n",
         {},
         "env.bat",
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        // A line end as the first character of a list.
        {"Leading line end",
         "i",
         "l",
         "&#13;calc",
         "PATH=\rcalc \nINCLUDE=i \nLIB=l \n",
         {},
         "env.bat",
         "PATH: a CR at 1 would end the line for cmd"},
        // A byte 0x80-0xFF may take what follows it as the second half of a character.
        {"Lead byte",
         "i",
         "C:\\a&#x81;&amp;mkdir M2",
         "p",
         "PATH=p \nINCLUDE=i \nLIB=C:\\a\x81&mkdir M2 \n",
         {},
         "env.bat",
         "LIB: \"\x81\" at 5 may read as one character with the \"&\" after it"},
        // A space quotes nothing: the '&' after the byte is outside quotes all the same.
        {"Spaced lead byte",
         "i",
         "l",
         "C:\\a b\xe9&amp;c",
         "PATH=C:\\a b\xe9&c \nINCLUDE=i \nLIB=l \n",
         {},
         "env.bat",
         "PATH: \"\xe9\" at 7 may read as one character with the \"&\" after it"},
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
        SCOPED_TRACE(hole.name);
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
        SCOPED_TRACE(printers::quoted(names[i]));
        const ProcessResult settings = run({"-sdk", names[i]});
        EXPECT_EQ(settings.exitStatus, 0) << names[i] << long_text::excerpt(settings.standardError);
        printed.push_back(settings.standardError);
        scripts.push_back("env" + std::to_string(i) + ".bat");
        const ProcessResult written = run({"-sdk", names[i], "-script", scripts.back()});
        EXPECT_EQ(written.exitStatus, 0) << names[i] << long_text::excerpt(written.standardError);
    }
    std::vector<std::string> strays;
    const std::vector<CmdOutcome> outcomes = runScriptsWithCmd(home, scripts, &strays);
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

} // namespace
