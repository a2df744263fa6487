#include "app/environment_script.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

SdkSettings sampleSettings() {
    SdkEntry entry;
    entry.pathList = QStringLiteral("C:\\ce\\bin;%PATH%");
    entry.includeList = QStringLiteral("C:\\ce\\include");
    entry.libraryList = QStringLiteral("C:\\ce\\lib");
    return settingsOf(entry);
}

const QByteArray kSampleScript =
    "@echo off\n"
    "echo Environment Selection:Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\n"
    "set PATH=C:\\ce\\bin;%PATH%\n"
    "set INCLUDE=C:\\ce\\include\n"
    "set LIB=C:\\ce\\lib\n";

const QString kDefaultName = QStringLiteral("Windows Mobile 5.0 Pocket PC SDK (ARMV4I)");

TEST(Settings, PrefixEachListWithItsVariable) {
    const SdkSettings settings = sampleSettings();
    EXPECT_EQ(settings.pathSetting, QStringLiteral("PATH=C:\\ce\\bin;%PATH%"));
    EXPECT_EQ(settings.includeSetting, QStringLiteral("INCLUDE=C:\\ce\\include"));
    EXPECT_EQ(settings.librarySetting, QStringLiteral("LIB=C:\\ce\\lib"));
}

TEST(ComposeScript, GivesFiveLinesEndedByLineFeeds) {
    EXPECT_EQ(composeScript(kDefaultName, sampleSettings()), kSampleScript);
}

TEST(ComposeScript, CannotBeMadeToRunAnotherCommand) {
    SdkEntry entry;
    entry.pathList = QStringLiteral("C:\\AT&T\\bin;%PATH%");
    entry.includeList = QStringLiteral("a|b<c>d^e");
    entry.libraryList = QString::fromUtf8("\xce\xa9\\lib;\xc3\xa9");
    EXPECT_EQ(composeScript(QStringLiteral("X & calc"), settingsOf(entry)),
              QByteArray("@echo off\n"
                         "echo Environment Selection:X ^& calc\n"
                         "set PATH=C:\\AT^&T\\bin;%PATH%\n"
                         "set INCLUDE=a^|b^<c^>d^^e\n"
                         "set LIB=?\\lib;\xe9\n"));
}

// cmd takes ^ & | < > literally between double quotes and keeps a '^' written there; every
// '"' switches, and each line starts outside.
TEST(ComposeScript, EscapesOnlyOutsideDoubleQuotes) {
    SdkEntry entry;
    entry.pathList = QStringLiteral("\"a^b\"^c");
    entry.includeList = QStringLiteral("\"C:\\A&B\";C:\\X&Y");
    entry.libraryList = QStringLiteral("\"|\"\"|");
    EXPECT_EQ(composeScript(QStringLiteral("\"A&B\" & \"<x"), settingsOf(entry)),
              QByteArray("@echo off\n"
                         "echo Environment Selection:\"A&B\" ^& \"<x\n"
                         "set PATH=\"a^b\"^^c\n"
                         "set INCLUDE=\"C:\\A&B\";C:\\X^&Y\n"
                         "set LIB=\"|\"\"|\n"));
}

SdkSettings settingsOf(const char *path, const char *include, const char *library) {
    SdkEntry entry;
    entry.pathList = QString::fromLatin1(path);
    entry.includeList = QString::fromLatin1(include);
    entry.libraryList = QString::fromLatin1(library);
    return fenwyn::settingsOf(entry);
}

// Each rule of the batch module has its own tests; these are the lines each one is asked
// about, and what the later lines are given of the earlier ones.
TEST(CmdRunsItAsWritten, AsksAboutEveryLineAndWhatTheLaterOnesSee) {
    struct Case {
        std::string name;
        SdkSettings settings;
        bool accepted;
    };
    // The longest lists and name whose lines, "set PATH=" and the rest, are 8191 bytes.
    const std::string path(8182, 'p'), include(8179, 'i'), library(8183, 'l'), name(8164, 'n');
    const Case cases[] = {
        {"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)",
         settingsOf("C:\\Program Files (x86)\\VC\\ce\\bin;%PATH%", "C:\\AT&T\\inc;\"C:\\a|b\"",
                    "C:\\lib"),
         true},
        {"AT&T SDK", settingsOf("C:\\AT&T;%PATH%", "%PATH%", "l"), false},
        {"AT&T SDK", settingsOf("C:\\AT&T", "i", "%Path%"), false},
        {"AT&T SDK", settingsOf("p", "C:\\AT&T", "%INCLUDE%"), false},
        {"AT&T SDK", settingsOf("C:\\AT&T", "%INCLUDE%", "%LIB%"), true},
        {"Quoted", settingsOf("\"C:\\AT&T\";%PATH%", "%PATH%", "%INCLUDE%"), true},
        // INCLUDE holds the quoted PATH, which a quoted reference would unquote.
        {"Quoted", settingsOf("\"C:\\AT&T\"", "%PATH%", "\"%INCLUDE%\""), false},
        {"Quoted", settingsOf("\"C:\\AT&T\"", "%PATHS%", "\"%INCLUDE%\""), true},
        {"a\nb", settingsOf("p", "i", "l"), false},
        {"p", settingsOf("p\r", "i", "l"), false},
        {"p", settingsOf("p", "i\x1a", "l"), false},
        {"p", settingsOf("p", "i", "l\n"), false},
        {"%~0", settingsOf("p", "i", "l"), false},
        {"p", settingsOf("%1", "i", "l"), false},
        {"p", settingsOf("p", "%\"%&mkdir M1", "l"), false},
        {"p", settingsOf("p", "i", "50%"), false},
        {"caf\xe9", settingsOf("p", "i", "l"), false},
        {"p", settingsOf("\xe9&", "i", "l"), false},
        {"p", settingsOf("p", "\x83|", "l"), false},
        {"p", settingsOf("p", "i", "\"\xe9\""), false},
        {name, settingsOf(path.c_str(), include.c_str(), library.c_str()), true},
        {name + "n", settingsOf("p", "i", "l"), false},
        {"n", settingsOf((path + "p").c_str(), "i", "l"), false},
        {"n", settingsOf("p", (include + "i").c_str(), "l"), false},
        {"n", settingsOf("p", "i", (library + "l").c_str()), false},
        {"n", settingsOf((path.substr(1) + "&").c_str(), "i", "l"), false}, // its '^' counts
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmdRunsItAsWritten(QString::fromLatin1(c.name.c_str()), c.settings), c.accepted)
            << c.name.substr(0, 40) << " " << c.settings.pathSetting.left(40).toStdString() << " "
            << c.settings.includeSetting.left(40).toStdString() << " "
            << c.settings.librarySetting.left(40).toStdString();
    }
    // A character the script cannot hold is one byte, '?'.
    SdkEntry entry;
    entry.pathList = QString::fromLatin1(path.substr(1).c_str()) + QChar(0x3A9);
    entry.includeList = QStringLiteral("i");
    entry.libraryList = QStringLiteral("l");
    EXPECT_TRUE(cmdRunsItAsWritten(QStringLiteral("n"), fenwyn::settingsOf(entry)));
}

class ScriptFile : public testing::Test {
protected:
    QByteArray contents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("env.bat"));
};

TEST_F(ScriptFile, ReplacesALongerFileCompletely) {
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(writeScript(path, kDefaultName, sampleSettings()), ScriptResult::Written);
    EXPECT_EQ(contents(), kSampleScript);
}

TEST_F(ScriptFile, ReportsWhatWentWrong) {
    EXPECT_EQ(writeScript(directory.filePath(QStringLiteral("missing/env.bat")), kDefaultName,
                          sampleSettings()),
              ScriptResult::OpenFailed);
    EXPECT_EQ(writeScript(directory.path(), kDefaultName, sampleSettings()),
              ScriptResult::OpenFailed);
    EXPECT_EQ(writeScript(QString(), kDefaultName, sampleSettings()), ScriptResult::OpenFailed);
}

} // namespace
