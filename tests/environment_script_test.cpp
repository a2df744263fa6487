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
// about, what the later lines are given of the earlier ones, and the reason each gives.
TEST(CmdReadingFault, AsksAboutEveryLineAndWhatTheLaterOnesSee) {
    struct Case {
        std::string name;
        SdkSettings settings;
        std::string reason; // empty: accepted
    };
    // The longest lists and name whose lines, "set PATH=" and the rest, are 8191 bytes.
    const std::string path(8182, 'p'), include(8179, 'i'), library(8183, 'l'), name(8164, 'n');
    const std::string tooLong = "the line would be 8192 bytes, cmd reads at most 8191";
    const Case cases[] = {
        {"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)",
         settingsOf("C:\\Program Files (x86)\\VC\\ce\\bin;%PATH%", "C:\\AT&T\\inc;\"C:\\a|b\"",
                    "C:\\lib"),
         ""},
        {"AT&T SDK", settingsOf("C:\\AT&T;%PATH%", "%PATH%", "l"),
         "INCLUDE: %PATH% at 1 would put \"&\" outside quotes"},
        {"AT&T SDK", settingsOf("C:\\AT&T", "i", "x;%Path%"),
         "LIB: %Path% at 3 would put \"&\" outside quotes"},
        {"AT&T SDK", settingsOf("p", "C:\\AT&T", "%INCLUDE%"),
         "LIB: %INCLUDE% at 1 would put \"&\" outside quotes"},
        {"AT&T SDK", settingsOf("C:\\AT&T", "%INCLUDE%", "%LIB%"), ""},
        {"Quoted", settingsOf("\"C:\\AT&T\";%PATH%", "%PATH%", "%INCLUDE%"), ""},
        // INCLUDE holds the quoted PATH, which a quoted reference would unquote.
        {"Quoted", settingsOf("\"C:\\AT&T\"", "%PATH%", "\"%INCLUDE%\""),
         "LIB: %INCLUDE% at 2 would put \"&\" outside quotes"},
        {"Quoted", settingsOf("\"C:\\AT&T\"", "%PATHS%", "\"%INCLUDE%\""), ""},
        {"Quoted", settingsOf("\"C:\\x", "i", "l;%PATH%"),
         "LIB: %PATH% at 3 would change what is quoted after it"},
        {"a\nb", settingsOf("p", "i", "l"), "SDK name: an LF at 2 would end the line for cmd"},
        {"p", settingsOf("p\r", "i", "l"), "PATH: a CR at 2 would end the line for cmd"},
        {"p", settingsOf("p", "in\x1a", "l"), "INCLUDE: a Ctrl-Z at 3 would end the line for cmd"},
        {"p", settingsOf("p", "i", "l\n"), "LIB: an LF at 2 would end the line for cmd"},
        {"%~0", settingsOf("p", "i", "l"),
         "SDK name: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", settingsOf("%1", "i", "l"), "PATH: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", settingsOf("p", "%\"%&mkdir M1", "l"),
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", settingsOf("p", "i", "50%"), "LIB: \"%\" at 3 is not part of a %NAME% reference"},
        // cmd's own values, which a directory named R&D would split.
        {"p", settingsOf("%CD%\\bin;C:\\win", "i", "l"),
         "PATH: %CD% at 1 is a value cmd makes up itself when the line runs"},
        {"%date%", settingsOf("p", "i", "l"),
         "SDK name: %date% at 1 is a value cmd makes up itself when the line runs"},
        {"p", settingsOf("p", "C:\\i;%__CD__%", "l"),
         "INCLUDE: %__CD__% at 6 is a value cmd makes up itself when the line runs"},
        {"p", settingsOf("p", "i", "%PATH%;%Random%"),
         "LIB: %Random% at 8 is a value cmd makes up itself when the line runs"},
        {"caf\xe9", settingsOf("p", "i", "l"),
         "SDK name: \"\xe9\" at 4 may read as one character with the line end after it"},
        {"p", settingsOf("\xe9&", "i", "l"),
         "PATH: \"\xe9\" at 1 may read as one character with the \"&\" after it"},
        {"p", settingsOf("p", "C:\\\x83|", "l"),
         "INCLUDE: \"\x83\" at 4 may read as one character with the \"|\" after it"},
        {"p", settingsOf("p", "i", "\"\xe9\""),
         "LIB: \"\xe9\" at 2 may read as one character with the quote after it"},
        {"p", settingsOf("p", "i", "\xe9%PATH%"),
         "LIB: \"\xe9\" at 1 may read as one character with the \"%\" after it"},
        // The first rule broken, in the order of the lines, then of the rules.
        {"50%", settingsOf("a\nb", "i", "l"),
         "SDK name: \"%\" at 3 is not part of a %NAME% reference"},
        {"n", settingsOf("%1\r", "i", "l"), "PATH: a CR at 3 would end the line for cmd"},
        {"n", settingsOf("C:\\AT&T", "%PATH%", ("l" + library).c_str()),
         "INCLUDE: %PATH% at 1 would put \"&\" outside quotes"},
        {name, settingsOf(path.c_str(), include.c_str(), library.c_str()), ""},
        {name + "n", settingsOf("p", "i", "l"), "SDK name: " + tooLong},
        {"n", settingsOf((path + "p").c_str(), "i", "l"), "PATH: " + tooLong},
        {"n", settingsOf("p", (include + "i").c_str(), "l"), "INCLUDE: " + tooLong},
        {"n", settingsOf("p", "i", (library + "l").c_str()), "LIB: " + tooLong},
        {"n", settingsOf((path.substr(1) + "&").c_str(), "i", "l"), "PATH: " + tooLong}, // its '^'
        {"n", settingsOf("p", "i", (library + "ll").c_str()),
         "LIB: the line would be 8193 bytes, cmd reads at most 8191"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmdReadingFault(QString::fromLatin1(c.name.c_str()), c.settings),
                  QString::fromLatin1(c.reason.c_str()))
            << c.name.substr(0, 40) << " " << c.settings.pathSetting.left(40).toStdString() << " "
            << c.settings.includeSetting.left(40).toStdString() << " "
            << c.settings.librarySetting.left(40).toStdString();
    }
    // A character the script cannot hold is one byte, '?'.
    SdkEntry entry;
    entry.pathList = QString::fromLatin1(path.substr(1).c_str()) + QChar(0x3A9);
    entry.includeList = QStringLiteral("i");
    entry.libraryList = QStringLiteral("l");
    EXPECT_EQ(cmdReadingFault(QStringLiteral("n"), fenwyn::settingsOf(entry)), QString());
}

// cmd reads the include and library lines once it has put in the new PATH (its own %PATH%,
// the caller's, counted as nothing) and the new INCLUDE (likewise without the caller's).
TEST(CmdReadingFault, CountsTheLinesAsCmdReadsThemWithTheNewValues) {
    struct Case {
        std::string path, include, library;
        std::string reason;
    };
    // "set INCLUDE=C:\inc;" and the path list without its ";%PATH%": 19 + 8172 bytes.
    const std::string includeBound(8171, 'a');
    // "set LIB=", INCLUDE (the new PATH, ";"), ";", PATH and ";": 8 + 4091 + 1 + 4090 + 1.
    const std::string libraryBound(4089, 'a');
    const Case cases[] = {
        {includeBound + ";%PATH%", "C:\\inc;%PATH%", "l", ""},
        {includeBound + "a;%PATH%", "C:\\inc;%PATH%", "l",
         "INCLUDE: the line would be 8192 bytes once cmd puts in PATH, cmd reads at most 8191"},
        {includeBound + "a;%PATH%", "C:\\inc;%path%", "l",
         "INCLUDE: the line would be 8192 bytes once cmd puts in PATH, cmd reads at most 8191"},
        {includeBound + "a;%PATH%", "C:\\inc;%PATHS%", "l", ""},
        {libraryBound + ";%PATH%", "%PATH%;%INCLUDE%", "%INCLUDE%;%PATH%;", ""},
        {libraryBound + ";%PATH%", "%PATH%;%INCLUDE%", "%INCLUDE%;%PATH%;x",
         "LIB: the line would be 8192 bytes once cmd puts in PATH and INCLUDE, cmd reads at most "
         "8191"},
        {libraryBound + ";%PATH%", "%PATH%;%INCLUDE%", "%INCLUDE%;%PATH%&", // its '^' counts
         "LIB: the line would be 8192 bytes once cmd puts in PATH and INCLUDE, cmd reads at most "
         "8191"},
        // Both lines too long: the include line is the first.
        {includeBound + "a;%PATH%", "C:\\inc;%PATH%", "%INCLUDE%",
         "INCLUDE: the line would be 8192 bytes once cmd puts in PATH, cmd reads at most 8191"},
        // Shorter once cmd has put in an empty PATH: the line as written counts then.
        {"%PATH%", "%PATH%" + std::string(8173, 'i'), "l", ""},
        {"%PATH%", "%PATH%" + std::string(8174, 'i'), "l",
         "INCLUDE: the line would be 8192 bytes, cmd reads at most 8191"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmdReadingFault(QStringLiteral("n"),
                                  settingsOf(c.path.c_str(), c.include.c_str(), c.library.c_str())),
                  QString::fromLatin1(c.reason.c_str()))
            << c.path.size() << " " << c.include.substr(0, 40) << " " << c.library.substr(0, 40);
    }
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
