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

TEST(FitsOnBatchLine, RejectsWhatCmdTakesForALineEnd) {
    EXPECT_TRUE(fitsOnBatchLine(QStringLiteral("a\tb & c \x1b\x19\x1b")));
    for (const char *text : {"a\nb", "a\rb",
                             "C:\\VS\x1a"
                             "calc.exe",
                             "\x1a"})
        EXPECT_FALSE(fitsOnBatchLine(QString::fromLatin1(text))) << text;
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
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_EQ(writeScript(QStringLiteral("/dev/full"), kDefaultName, sampleSettings()),
                  ScriptResult::WriteFailed);
    }
}

} // namespace
