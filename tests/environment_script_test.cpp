/*
 * Checks the batch script made from an SDK entry at three points: the exact bytes composed for it,
 * the reason given when cmd would misread one of its lines, and the file left on disk. Entries are
 * built by small helpers, with named() putting in the name that sdkWith() leaves empty, then
 * handed to composeScript(), cmdReadingFault() or writeScript(). The tests of the first two
 * compare returned values; those of writeScript() use real files in a temporary directory.
 * Expected bytes and messages are spelled out in full, so a change of wording, escaping or line
 * order has to be made here too.
 */
#include "file_write_printers.h"
#include "script/environment_script.h"

#include "qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

const QString kDefaultName = QStringLiteral("Windows Mobile 5.0 Pocket PC SDK (ARMV4I)");

SdkEntry sampleSdk() {
    SdkEntry entry;
    entry.platformName = kDefaultName;
    // The reference stays as text: the script must hold %PATH% itself, for cmd to put in the
    // caller's value when the line runs.
    entry.pathList = QStringLiteral("C:\\ce\\bin;%PATH%");
    entry.includeList = QStringLiteral("C:\\ce\\include");
    entry.libraryList = QStringLiteral("C:\\ce\\lib");
    return entry;
}

// Must match sampleSdk() byte for byte, as both the composing test and the file test compare
// against it. The parentheses in the name and the percent signs in PATH come out unescaped.
const QByteArray kSampleScript =
    "@echo off\n"
    "echo Environment Selection:Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\n"
    "set PATH=C:\\ce\\bin;%PATH%\n"
    "set INCLUDE=C:\\ce\\include\n"
    "set LIB=C:\\ce\\lib\n";

// The entry under another name.
SdkEntry named(const QString &name, SdkEntry entry) {
    // The entry is a copy, so the caller's own entry keeps its name and can be used again.
    entry.platformName = name;
    return entry;
}

TEST(ComposeScript, GivesFiveLinesEndedByLineFeeds) {
    EXPECT_EQ(composeScript(sampleSdk()), kSampleScript);
}

TEST(ComposeScript, CannotBeMadeToRunAnotherCommand) {
    SdkEntry entry;
    entry.pathList = QStringLiteral("C:\\AT&T\\bin;%PATH%");
    // Each of the four characters gets its own '^', and a '^' already there is doubled, so d^e
    // becomes d^^e.
    entry.includeList = QStringLiteral("a|b<c>d^e");
    // The bytes are UTF-8 for two letters. The Greek one has no place in the script's one-byte
    // encoding and becomes '?', while the accented e becomes the single byte E9.
    entry.libraryList = QString::fromUtf8("\xce\xa9\\lib;\xc3\xa9");
    EXPECT_EQ(composeScript(named(QStringLiteral("X & calc"), entry)),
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
    // The first '^' stands between quotes and is kept single; the second comes after the closing
    // quote and is doubled, giving "a^b"^^c.
    entry.pathList = QStringLiteral("\"a^b\"^c");
    entry.includeList = QStringLiteral("\"C:\\A&B\";C:\\X&Y");
    // The first quote opens, the second closes and the third opens again, so both bars are inside
    // quotes and neither gets a '^'.
    entry.libraryList = QStringLiteral("\"|\"\"|");
    // The name has three quotes, so its line ends inside an open one and the '<' stays bare. Were
    // that state carried over, the first quote of the PATH line would close it and a^b would come
    // out as a^^b.
    EXPECT_EQ(composeScript(named(QStringLiteral("\"A&B\" & \"<x"), entry)),
              QByteArray("@echo off\n"
                         "echo Environment Selection:\"A&B\" ^& \"<x\n"
                         "set PATH=\"a^b\"^^c\n"
                         "set INCLUDE=\"C:\\A&B\";C:\\X^&Y\n"
                         "set LIB=\"|\"\"|\n"));
}

// Reads the bytes as Latin-1, so that each byte of a row, such as \xe9 or \x83, is exactly one
// character and the positions in the messages count both alike. The name stays empty until named()
// sets it.
SdkEntry sdkWith(const char *path, const char *include, const char *library) {
    SdkEntry entry;
    entry.pathList = QString::fromLatin1(path);
    entry.includeList = QString::fromLatin1(include);
    entry.libraryList = QString::fromLatin1(library);
    return entry;
}

// Each rule of the batch module has its own tests; these are the lines each one is asked
// about, what the later lines are given of the earlier ones, and the reason each gives.
TEST(CmdReadingFault, AsksAboutEveryLineAndWhatTheLaterOnesSee) {
    struct Case {
        std::string name;
        // Holds the three lists only; the loop below adds the row's name before it asks.
        SdkEntry sdk;
        std::string reason; // empty: accepted
    };
    // The longest lists and name whose lines, "set PATH=" and the rest, are 8191 bytes.
    const std::string path(8182, 'p'), include(8179, 'i'), library(8183, 'l'), name(8164, 'n');
    // Shared by the rows that are one byte over. Each puts the name of its line in front, which
    // also pins down which line was found too long.
    const std::string tooLong = "the line would be 8192 bytes, cmd reads at most 8191";
    // Positions count from 1 within the value, not within the script line: in "x;%Path%" the
    // reference is at 3. The name is matched without regard to case but reported as written. A
    // list that refers to itself, such as %INCLUDE% in INCLUDE, is not checked against its own new
    // value, so that row is accepted. Rules go before positions: "%1\r" is reported for its CR at
    // 3, not for the "%" at 1.
    const Case cases[] = {
        {"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)",
         sdkWith("C:\\Program Files (x86)\\VC\\ce\\bin;%PATH%", "C:\\AT&T\\inc;\"C:\\a|b\"",
                 "C:\\lib"),
         ""},
        {"AT&T SDK", sdkWith("C:\\AT&T;%PATH%", "%PATH%", "l"),
         "INCLUDE: %PATH% at 1 would put \"&\" outside quotes"},
        {"AT&T SDK", sdkWith("C:\\AT&T", "i", "x;%Path%"),
         "LIB: %Path% at 3 would put \"&\" outside quotes"},
        {"AT&T SDK", sdkWith("p", "C:\\AT&T", "%INCLUDE%"),
         "LIB: %INCLUDE% at 1 would put \"&\" outside quotes"},
        {"AT&T SDK", sdkWith("C:\\AT&T", "%INCLUDE%", "%LIB%"), ""},
        {"Quoted", sdkWith("\"C:\\AT&T\";%PATH%", "%PATH%", "%INCLUDE%"), ""},
        // INCLUDE holds the quoted PATH, which a quoted reference would unquote.
        {"Quoted", sdkWith("\"C:\\AT&T\"", "%PATH%", "\"%INCLUDE%\""),
         "LIB: %INCLUDE% at 2 would put \"&\" outside quotes"},
        {"Quoted", sdkWith("\"C:\\AT&T\"", "%PATHS%", "\"%INCLUDE%\""), ""},
        {"Quoted", sdkWith("\"C:\\x", "i", "l;%PATH%"),
         "LIB: %PATH% at 3 would change what is quoted after it"},
        {"a\nb", sdkWith("p", "i", "l"), "SDK name: an LF at 2 would end the line for cmd"},
        {"p", sdkWith("p\r", "i", "l"), "PATH: a CR at 2 would end the line for cmd"},
        {"p", sdkWith("p", "in\x1a", "l"), "INCLUDE: a Ctrl-Z at 3 would end the line for cmd"},
        {"p", sdkWith("p", "i", "l\n"), "LIB: an LF at 2 would end the line for cmd"},
        {"\x1a", sdkWith("p", "i", "l"), "SDK name: a Ctrl-Z at 1 would end the line for cmd"},
        {"%~0", sdkWith("p", "i", "l"), "SDK name: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("%1", "i", "l"), "PATH: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "%\"%&mkdir M1", "l"),
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "i", "50%"), "LIB: \"%\" at 3 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "%PATH:~0,1%", "l"),
         "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "%~dp0", "l"), "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "%*", "l"), "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("p", "%%", "l"), "INCLUDE: \"%\" at 1 is not part of a %NAME% reference"},
        {"p", sdkWith("\xe9^x", "i", "l"),
         "PATH: \"\xe9\" at 1 may read as one character with the \"^\" after it"},
        {"p", sdkWith("p", "\xe9^x", "l"),
         "INCLUDE: \"\xe9\" at 1 may read as one character with the \"^\" after it"},
        {"p", sdkWith("p", "C:\\AT&T", "%include%"),
         "LIB: %include% at 1 would put \"&\" outside quotes"},
        {"p", sdkWith("\"C:\\x", "%PATH%;C:\\AT&T", "l"),
         "INCLUDE: %PATH% at 1 would change what is quoted after it"},
        // cmd's own values, which a directory named R&D would split.
        {"p", sdkWith("%CD%\\bin;C:\\win", "i", "l"),
         "PATH: %CD% at 1 is a value cmd makes up itself when the line runs"},
        {"%date%", sdkWith("p", "i", "l"),
         "SDK name: %date% at 1 is a value cmd makes up itself when the line runs"},
        {"p", sdkWith("p", "C:\\i;%__CD__%", "l"),
         "INCLUDE: %__CD__% at 6 is a value cmd makes up itself when the line runs"},
        {"p", sdkWith("p", "i", "%PATH%;%Random%"),
         "LIB: %Random% at 8 is a value cmd makes up itself when the line runs"},
        {"caf\xe9", sdkWith("p", "i", "l"),
         "SDK name: \"\xe9\" at 4 may read as one character with the line end after it"},
        {"p", sdkWith("\xe9&", "i", "l"),
         "PATH: \"\xe9\" at 1 may read as one character with the \"&\" after it"},
        {"p", sdkWith("p", "C:\\\x83|", "l"),
         "INCLUDE: \"\x83\" at 4 may read as one character with the \"|\" after it"},
        {"p", sdkWith("p", "i", "\"\xe9\""),
         "LIB: \"\xe9\" at 2 may read as one character with the quote after it"},
        {"p", sdkWith("p", "i", "\xe9%PATH%"),
         "LIB: \"\xe9\" at 1 may read as one character with the \"%\" after it"},
        // The first rule broken, in the order of the lines, then of the rules.
        {"50%", sdkWith("a\nb", "i", "l"),
         "SDK name: \"%\" at 3 is not part of a %NAME% reference"},
        {"n", sdkWith("%1\r", "i", "l"), "PATH: a CR at 3 would end the line for cmd"},
        {"n", sdkWith("C:\\AT&T", "%PATH%", ("l" + library).c_str()),
         "INCLUDE: %PATH% at 1 would put \"&\" outside quotes"},
        {name, sdkWith(path.c_str(), include.c_str(), library.c_str()), ""},
        {name + "n", sdkWith("p", "i", "l"), "SDK name: " + tooLong},
        {"n", sdkWith((path + "p").c_str(), "i", "l"), "PATH: " + tooLong},
        {"n", sdkWith("p", (include + "i").c_str(), "l"), "INCLUDE: " + tooLong},
        {"n", sdkWith("p", "i", (library + "l").c_str()), "LIB: " + tooLong},
        {"n", sdkWith((path.substr(1) + "&").c_str(), "i", "l"), "PATH: " + tooLong}, // its '^'
        {"n", sdkWith("p", "i", (library + "ll").c_str()),
         "LIB: the line would be 8193 bytes, cmd reads at most 8191"},
    };
    for (const Case &c : cases) {
        // All rows share one check, so the trace is what tells which of them failed.
        SCOPED_TRACE(printers::excerpt(c.name) + " " + printers::excerpt(c.sdk.pathList) + " " +
                     printers::excerpt(c.sdk.includeList) + " " +
                     printers::excerpt(c.sdk.libraryList));
        // An accepted row expects an empty string, and Qt compares a null QString equal to an
        // empty one, so either answer passes.
        EXPECT_EQ(cmdReadingFault(named(QString::fromLatin1(c.name.c_str()), c.sdk)),
                  QString::fromLatin1(c.reason.c_str()));
    }
    // A character the script cannot hold is one byte, '?'.
    SdkEntry entry;
    // 8181 letters and one Greek letter after the 9 bytes of "set PATH=" make exactly 8191.
    // Counted as its two UTF-8 bytes the letter would give 8192 and a fault.
    entry.pathList = QString::fromLatin1(path.substr(1).c_str()) + QChar(0x3A9);
    entry.includeList = QStringLiteral("i");
    entry.libraryList = QStringLiteral("l");
    EXPECT_EQ(cmdReadingFault(named(QStringLiteral("n"), entry)), QString());
}

// cmd reads the include and library lines once it has put in the new PATH (its own %PATH%,
// the caller's, counted as nothing) and the new INCLUDE (likewise without the caller's).
TEST(CmdReadingFault, CountsTheLinesAsCmdReadsThemWithTheNewValues) {
    // Rows have no name of their own, since only the three lists matter here.
    struct Case {
        std::string path, include, library;
        std::string reason;
    };
    // "set INCLUDE=C:\inc;" and the path list without its ";%PATH%": 19 + 8172 bytes.
    const std::string includeBound(8171, 'a');
    // "set LIB=", INCLUDE (the new PATH, ";"), ";", PATH and ";": 8 + 4091 + 1 + 4090 + 1.
    const std::string libraryBound(4089, 'a');
    // In the first row PATH counts as 8172 bytes, its own reference being nothing, so the include
    // line is 19 + 8172 = 8191 and passes; one more letter makes 8192. %PATHS% is another variable
    // and adds nothing of PATH. Two references count twice: 12 + 2 * 4103 = 8218. The last rows
    // show that the written length is a bound too: 12 + 6 + 8173 = 8191 passes, although cmd would
    // read less.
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
        // Two references side by side, each the new PATH.
        {"C:\\" + std::string(4100, 'a'), "%PATH%%PATH%", "l",
         "INCLUDE: the line would be 8218 bytes once cmd puts in PATH, cmd reads at most 8191"},
        // Shorter once cmd has put in an empty PATH: the line as written counts then.
        {"%PATH%", "%PATH%" + std::string(8173, 'i'), "l", ""},
        {"%PATH%", "%PATH%" + std::string(8174, 'i'), "l",
         "INCLUDE: the line would be 8192 bytes, cmd reads at most 8191"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            cmdReadingFault(named(QStringLiteral("n"),
                                  sdkWith(c.path.c_str(), c.include.c_str(), c.library.c_str()))),
            QString::fromLatin1(c.reason.c_str()))
            << printers::excerpt(c.path) << " " << printers::excerpt(c.include) << " "
            << printers::excerpt(c.library);
    }
}

// Gives each test its own empty directory, removed with everything in it when the test ends, and
// the path of a script that does not exist there yet.
class ScriptFile : public testing::Test {
protected:
    QByteArray contents() const {
        QFile file(path);
        // An unopenable file gives a text that no script equals, so it cannot be mistaken for an
        // empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // Must stay declared before path, whose initializer asks it for a file name; members are
    // initialized in the order they are declared.
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("env.bat"));
};

TEST_F(ScriptFile, ReplacesALongerFileCompletely) {
    {
        // The inner block closes this file, and so flushes its bytes to disk, before writeScript()
        // opens the same name.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the sample script, so a write that did not cut the file would leave a
        // tail of 'x' for the comparison to find.
        old.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(writeScript(path, sampleSdk()), FileWriteResult::Written);
    EXPECT_EQ(contents(), kSampleScript);
}

TEST_F(ScriptFile, ReportsWhatWentWrong) {
    // The directory "missing" was never made, so the result also shows that writeScript() does not
    // create parent directories.
    EXPECT_EQ(writeScript(directory.filePath(QStringLiteral("missing/env.bat")), sampleSdk()),
              FileWriteResult::OpenFailed);
    // Here the name exists but is a directory, which cannot be opened for writing.
    EXPECT_EQ(writeScript(directory.path(), sampleSdk()), FileWriteResult::OpenFailed);
    EXPECT_EQ(writeScript(QString(), sampleSdk()), FileWriteResult::OpenFailed);
}

} // namespace
