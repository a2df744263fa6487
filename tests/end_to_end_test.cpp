// Runs the built tool as a user would, in a temporary directory and with only the
// environment each case sets, and checks every byte it writes and how it ends.
#include "tool_home.h"
#include "usage_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const std::string kUsage = kUsageText;

const std::string kDefaultNotice =
    "No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK\n";
const std::string kNoSdk = "Could not find any installed SDK, aborting!\n";
const std::string kPleaseSetUp = "Please set up your environment with the following paths: \n";

QByteArray platform(const char *name, const char *major, const char *include, const char *library,
                    const char *path) {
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
           platform("Omega SDK", "5", "caf\xe9", "&#x3A9;\\lib", "p") +
           "</VCPlatformConfigurationFile>\r\n";
}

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

    ToolHome home;
};

struct Case {
    std::vector<std::string> arguments;
    std::string messages;
    int exitStatus;
};

void expectRun(const ProcessResult &result, const Case &c) {
    const std::string words = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(result.standardError, c.messages) << words;
    EXPECT_EQ(result.exitStatus, c.exitStatus) << words;
}

TEST_F(Fenwyn, HandlesItsOptions) {
    const Case cases[] = {
        {{}, kUsage, 0},
        {{"-help"}, kUsage, 0},
        {{"-HeLp", "-bogus"}, kUsage, 0},
        {{"-list", "-help"}, kUsage, 0},
        {{"-bogus", "-help"}, "Unknown option:-bogus\n" + kUsage, 255},
        {{"-FOO"}, "Unknown option:-FOO\n" + kUsage, 255},
        {{"-\xe9"}, "Unknown option:-?\n" + kUsage, 255},
        {{"-sdk"}, "No SDK specified.\n", 255},
        {{"-script"}, "No scriptfile specified.\n", 255},
        {{"-list "}, "Unknown option:-list \n" + kUsage, 255},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
}

TEST_F(Fenwyn, ListsEverySdkInFileOrder) {
    const std::string list = "Available SDKs: \n"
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
                             "SDK Name: \"Omega SDK\" \n";
    expectRun(run({"-list"}), {{"-list"}, list, 0});
    expectRun(run({"-LIST", "-sdk", "Old SDK", "-script", "env.bat"}), {{"-LIST"}, list, 0});
    EXPECT_EQ(file("env.bat"), "<missing>");
}

TEST_F(Fenwyn, PrintsTheSettingsOfTheChosenSdk) {
    const std::string defaultSettings =
        kPleaseSetUp +
        "PATH=D:\\Tools\\VC\\ce\\bin\\x86_arm;D:\\Tools\\VC\\bin;%PATH% \n"
        "INCLUDE=D:\\Tools\\VC\\ce\\include;D:\\Tools\\SmartDevices\\SDK\\PocketPC2005\\include \n"
        "LIB=D:\\Tools\\VC\\ce\\lib\\ARMV4I \n";
    const Case cases[] = {
        {{"-sdk", ""}, kDefaultNotice + defaultSettings, 0},
        {{"-script", ""}, kDefaultNotice + defaultSettings, 0},
        {{"-sdk", "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)"}, defaultSettings, 0},
        {{"-sdk", "Old SDK"},
         "Selected SDK is not officially supported and might not work\n" + kPleaseSetUp +
             "PATH=%PATH% \nINCLUDE=D:\\Tools\\VC\\ce\\include \nLIB=D:\\Tools\\VC\\ce\\lib \n",
         0},
        {{"-sdk", "Future SDK"}, kPleaseSetUp + "PATH=p \nINCLUDE=i \nLIB=l \n", 0},
        {{"-sdk", "Twin"}, kPleaseSetUp + "PATH=first \nINCLUDE=first \nLIB=first \n", 0},
        {{"-sdk", "AT&T SDK"},
         kPleaseSetUp + "PATH=C:\\a>b;%PATH% \nINCLUDE=C:\\AT&T\\inc \nLIB=C:\\lib|x \n",
         0},
        {{"-sdk", "Split Path"}, kPleaseSetUp + "PATH=a\rb \nINCLUDE=i \nLIB=l \n", 0},
        {{"-sdk", "caf\xe9 ?"}, "Could not find specified SDK: caf? ?\n", 255},
        {{"-sdk", "Omega SDK"}, kPleaseSetUp + "PATH=p \nINCLUDE=caf\xe9 \nLIB=?\\lib \n", 0},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
}

TEST_F(Fenwyn, RefusesWhatItCannotGive) {
    const Case cases[] = {
        {{"-sdk", "Nope"}, "Could not find specified SDK: Nope\n", 255},
        {{"-sdk", "old sdk"}, "Could not find specified SDK: old sdk\n", 255},
        {{"-sdk", "Old SDK "}, "Could not find specified SDK: Old SDK \n", 255},
        {{"-sdk", "Broken SDK"}, "Selected SDK is not valid!\n", 255},
        {{"-sdk", "Broken SDK", "-script", "env.bat"}, "Selected SDK is not valid!\n", 255},
        {{"-sdk", "Split Path", "-script", "env.bat"}, "Selected SDK is not valid!\n", 255},
        {{"-sdk", "-list"}, "Could not find specified SDK: -list\n", 255},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments), c);
    EXPECT_EQ(file("env.bat"), "<missing>");
}

TEST_F(Fenwyn, WritesTheScriptAndNothingElse) {
    {
        QFile old(home.directory.filePath(QStringLiteral("env.bat")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    expectRun(run({"-script", "env.bat"}), {{"-script"}, kDefaultNotice, 0});
    EXPECT_EQ(
        file("env.bat"),
        "@echo off\n"
        "echo Environment Selection:Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\n"
        "set PATH=D:\\Tools\\VC\\ce\\bin\\x86_arm;D:\\Tools\\VC\\bin;%PATH%\n"
        "set "
        "INCLUDE=D:\\Tools\\VC\\ce\\include;D:\\Tools\\SmartDevices\\SDK\\PocketPC2005\\include\n"
        "set LIB=D:\\Tools\\VC\\ce\\lib\\ARMV4I\n");

    expectRun(run({"-sdk", "AT&T SDK", "-script", "x.bat", "-SCRIPT", "y.bat"}), {{"-sdk"}, "", 0});
    EXPECT_EQ(file("x.bat"), "<missing>");
    EXPECT_EQ(file("y.bat"), "@echo off\n"
                             "echo Environment Selection:AT^&T SDK\n"
                             "set PATH=C:\\a^>b;%PATH%\n"
                             "set INCLUDE=C:\\AT^&T\\inc\n"
                             "set LIB=C:\\lib^|x\n");

    expectRun(run({"-sdk", "Omega SDK", "-script", "omega.bat"}), {{"-sdk"}, "", 0});
    EXPECT_EQ(file("omega.bat"), "@echo off\n"
                                 "echo Environment Selection:Omega SDK\n"
                                 "set PATH=p\n"
                                 "set INCLUDE=caf\xe9\n"
                                 "set LIB=?\\lib\n");

    expectRun(run({"-sdk", "Old SDK", "-script", "old.bat"}),
              {{"-sdk"}, "Selected SDK is not officially supported and might not work\n", 0});
    EXPECT_EQ(file("old.bat"), "@echo off\n"
                               "echo Environment Selection:Old SDK\n"
                               "set PATH=%PATH%\n"
                               "set INCLUDE=D:\\Tools\\VC\\ce\\include\n"
                               "set LIB=D:\\Tools\\VC\\ce\\lib\n");
}

TEST_F(Fenwyn, ReportsAScriptItCouldNotWrite) {
    expectRun(run({"-sdk", "Future SDK", "-script", "missing/env.bat"}),
              {{"-sdk"}, "Could not open target script file\n", 255});
    expectRun(run({"-sdk", "Future SDK", "-script", "."}),
              {{"-sdk"}, "Could not open target script file\n", 255});
    expectRun(run({"-sdk", "Future SDK", "-script", "/dev/full"}),
              {{"-sdk"}, "Could not write target script file\n", 255});
}

TEST_F(Fenwyn, SaysSoWhenThereIsNoInstallation) {
    const Case cases[] = {{{"-list"}, kNoSdk, 255}, {{"-sdk", "Future SDK"}, kNoSdk, 255}};
    for (const Case &c : cases)
        expectRun(run(c.arguments, {}, false), c);
    expectRun(run({"-list"}, {"VSInstallDir="}, false), {{"-list"}, kNoSdk, 255});
    expectRun(run({"-list"}, {"VCInstallDir=D:\\Tools\\VC", "VSInstallDir="}, false),
              {{"-list"}, kNoSdk, 255});
    expectRun(run({"-list"}, {"VCInstallDir=D:\\Tools", "VSInstallDir=D:\\Tools"}, false),
              {{"-list"}, kNoSdk, 255});
    writeConfiguration("");
    expectRun(run({"-list"}), {{"-list"}, kNoSdk, 255});
}

TEST_F(Fenwyn, ReportsAMalformedConfigurationBeforeGivingUp) {
    writeConfiguration("<R>\r\n" + platform("A", "5", "i", "l", "p") + "<A></B></R>");
    expectRun(
        run({"-list"}),
        {{"-list"}, "XML ERROR: 14 :  \"Opening and ending tag mismatch.\" \n" + kNoSdk, 255});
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
        {{"-sdk", "Old SDK", "-script", "env.bat"},
         "Selected SDK is not officially supported and might not work\n",
         1},
        {{"-sdk", "Future SDK", "-script", "missing/env.bat"},
         "Could not open target script file\n",
         1},
        {{"-sdk", "Future SDK", "-script", "."}, "Could not open target script file\n", 1},
        {{"-sdk", "Future SDK", "-script", "/dev/full"}, "Could not write target script file\n", 1},
        {{"-list"},
         "Available SDKs: \nSDK Name: \"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\" \n"
         "SDK Name: \"Old SDK\" \nSDK Name: \"Future SDK\" \nSDK Name: \"Broken SDK\" \n"
         "SDK Name: \"Twin\" \nSDK Name: \"Twin\" \nSDK Name: \"AT&T SDK\" \n"
         "SDK Name: \"Split\nName\" \nSDK Name: \"Split Path\" \n"
         "SDK Name: \"caf\xe9 ?\" \nSDK Name: \"Omega SDK\" \n",
         0},
        {{"-help"}, kUsage, 0},
    };
    for (const Case &c : cases)
        expectRun(run(c.arguments, {"QT_FATAL_WARNINGS="}), c);
    EXPECT_EQ(file("env.bat"), "<missing>");

    writeConfiguration("<R><A></B></R>");
    expectRun(run({"-list"}, {"QT_FATAL_WARNINGS=1"}),
              {{"-list"}, "XML ERROR: 1 :  \"Opening and ending tag mismatch.\" \n", 1});
    expectRun(run({"-list"}, {"QT_FATAL_WARNINGS=1"}, false), {{"-list"}, kNoSdk, 1});
}

} // namespace
