/*
 * Runs parseOptions on tables of command lines and checks both ways it can end: with a record of
 * options, or with no record but a message and an exit status. The rows go through parse(), which
 * puts a program name before the words, captures both output streams and returns them with the
 * outcome. One table covers the records, one the endings that write to standard error, and one the
 * help and version texts written to standard output. A last test calls printUsage directly.
 */
#include "app/run_options.h"
#include "qt_printers.h"
#include "usage_text.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

// A std::string, so that rows can put the line for an unknown word before it with +.
const std::string kUsage = kUsageText;
const std::string kVersion = kVersionLine;

// Each word with a file name of its own, as a host gives it, so that the name kept for
// -script is seen to be its value's.
CommandWord commandWord(const char *text) {
    // For "-sdk" the file name is "file of -sdk". fromLatin1 turns each byte into the character of
    // the same number, so "\xe9" becomes U+00E9.
    return CommandWord{QString::fromLatin1(text), QLatin1String("file of ") + QLatin1String(text)};
}

QList<CommandWord> wordsOf(std::initializer_list<const char *> words) {
    // Stands where a host puts the program's name. parseOptions must pass over it, or "fenwyn"
    // would be reported as an unknown option in every row.
    QList<CommandWord> list{commandWord("fenwyn")};
    for (const char *word : words)
        list.append(commandWord(word));
    return list;
}

struct Parsed {
    // Whether options holds a value tells if the run goes on; the status alone does not, since
    // help and version also end it with 0.
    OptionOutcome outcome;
    std::string messages; // on standard error
    std::string output;   // on standard output
};

Parsed parse(std::initializer_list<const char *> words) {
    // With this variable set, Qt ends the process at a warning, which would stop the whole test
    // program if a row's message were sent as one. It stays unset for the tests that follow.
    qunsetenv("QT_FATAL_WARNINGS");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    OptionOutcome outcome = parseOptions(wordsOf(words));
    // Each capture has to be read back before the next call of parse(), as gtest allows one at a
    // time for a stream.
    std::string output = testing::internal::GetCapturedStdout();
    return {outcome, testing::internal::GetCapturedStderr(), output};
}

// Option names match in any case while values keep theirs: "-SCRIPT" "Env.BAT" gives "Env.BAT". A
// repeated option replaces the earlier value, so "-sdk" "A" "-sdk" "B" gives "B".
TEST(ParseOptions, ReadsOptionsIntoTheRecord) {
    struct Case {
        // Refers to an array that lives as long as cases, so a row must not be copied to outlive
        // this function.
        std::initializer_list<const char *> words;
        bool listMode;
        const char *sdkName;
        const char *scriptFile; // nullptr: no -script, the settings are printed
    } cases[] = {
        {{"-list"}, true, "", nullptr},
        {{"-LIST"}, true, "", nullptr},
        {{"-Sdk", "My SDK"}, false, "My SDK", nullptr},
        {{"-SCRIPT", "Env.BAT"}, false, "", "Env.BAT"},
        {{"-sdk", "A", "-sdk", "B"}, false, "B", nullptr},
        {{"-script", "x.bat", "-script", "y.bat"}, false, "", "y.bat"},
        {{"-sdk", "-list"}, false, "-list", nullptr}, // a value is never an option
        {{"-sdk", "-help"}, false, "-help", nullptr},
        {{"-sdk", "-version"}, false, "-version", nullptr},
        {{"-script", "--help"}, false, "", "--help"},
        {{"-sdk", "/?"}, false, "/?", nullptr},
        {{"-sdk", "", "-script", ""}, false, "", ""}, // a name, if empty
        {{"-list", "-sdk", "S", "-script", "f"}, true, "S", "f"},
        {{"-list", "-LIST"}, true, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.words));
        const Parsed parsed = parse(c.words);
        // ASSERT, because the lines below dereference options; a failure here leaves the test with
        // the later rows unchecked.
        ASSERT_TRUE(parsed.outcome.options.has_value()) << *c.words.begin();
        EXPECT_EQ(parsed.outcome.options->listMode, c.listMode);
        // Qt compares a null and an empty QString as equal, so this cannot tell "-sdk" with an
        // empty name from no -sdk at all.
        EXPECT_EQ(parsed.outcome.options->sdkName, QString::fromLatin1(c.sdkName));
        const std::optional<CommandWord> &scriptFile = parsed.outcome.options->scriptFile;
        EXPECT_EQ(scriptFile.has_value(), c.scriptFile != nullptr) << *c.words.begin();
        // The check above lets the test go on after a failure, so both sides are tested again
        // before they are used.
        if (scriptFile && c.scriptFile != nullptr) {
            EXPECT_EQ(scriptFile->text, QString::fromLatin1(c.scriptFile));
            // For "-script" "x.bat" "-script" "y.bat" this must be "file of y.bat"; "file of
            // -script" would mean the option's own name was kept.
            EXPECT_EQ(scriptFile->fileName, commandWord(c.scriptFile).fileName);
        }
        EXPECT_EQ(parsed.messages, "");
    }
}

// Words are read from left to right and the first that ends the run decides: "-Help" "-bogus"
// gives the usage and 0, the reverse order an error and -1. A value is missing only when its
// option is the last word.
TEST(ParseOptions, EndsTheRunWithItsMessageAndStatus) {
    struct Case {
        std::initializer_list<const char *> words;
        // An unknown word is repeated as given, with "%s%n" not taken as a format, except that
        // U+00E9 comes back as '?'. A missing value gets its one line without the usage.
        std::string messages;
        int exitStatus;
    } cases[] = {
        {{"-help"}, kUsage, 0},
        {{"-HELP"}, kUsage, 0},
        {{"-Help", "-bogus"}, kUsage, 0},
        {{"-list", "-help"}, kUsage, 0},
        {{"-bogus", "-help"}, "Unknown option:-bogus\n" + kUsage, -1},
        {{"-FOO"}, "Unknown option:-FOO\n" + kUsage, -1},
        {{"My SDK"}, "Unknown option:My SDK\n" + kUsage, -1},
        {{""}, "Unknown option:\n" + kUsage, -1},
        {{"--list"}, "Unknown option:--list\n" + kUsage, -1},
        {{"/list"}, "Unknown option:/list\n" + kUsage, -1},
        {{"-list "}, "Unknown option:-list \n" + kUsage, -1},
        {{"-lis"}, "Unknown option:-lis\n" + kUsage, -1},
        {{"-helpme"}, "Unknown option:-helpme\n" + kUsage, -1},
        {{"-sdkname", "A"}, "Unknown option:-sdkname\n" + kUsage, -1},
        {{"-scripts", "f"}, "Unknown option:-scripts\n" + kUsage, -1},
        {{"-\xe9"}, "Unknown option:-?\n" + kUsage, -1},
        {{"-%s%n"}, "Unknown option:-%s%n\n" + kUsage, -1},
        {{"-sdk"}, "No SDK specified.\n", -1},
        {{"-list", "-SDK"}, "No SDK specified.\n", -1},
        {{"-script"}, "No scriptfile specified.\n", -1},
        {{"-sdk", "A", "-script"}, "No scriptfile specified.\n", -1},
        // Of -help and -version the first read wins; what follows is not looked at.
        {{"-help", "-version"}, kUsage, 0},
        // An unknown word before -version fails first.
        {{"-bogus", "-version"}, "Unknown option:-bogus\n" + kUsage, -1},
        // Near misses are unknown words, as before.
        {{"-versions"}, "Unknown option:-versions\n" + kUsage, -1},
        {{"-versio"}, "Unknown option:-versio\n" + kUsage, -1},
        {{"-v"}, "Unknown option:-v\n" + kUsage, -1},
        {{"---version"}, "Unknown option:---version\n" + kUsage, -1},
        {{"/version"}, "Unknown option:/version\n" + kUsage, -1},
        {{"/help"}, "Unknown option:/help\n" + kUsage, -1},
        {{"-?"}, "Unknown option:-?\n" + kUsage, -1},
        {{"/??"}, "Unknown option:/??\n" + kUsage, -1},
        {{"/"}, "Unknown option:/\n" + kUsage, -1},
        {{"--help "}, "Unknown option:--help \n" + kUsage, -1},
        {{"-help-"}, "Unknown option:-help-\n" + kUsage, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.words));
        const Parsed parsed = parse(c.words);
        EXPECT_FALSE(parsed.outcome.options.has_value()) << *c.words.begin();
        EXPECT_EQ(parsed.outcome.exitStatus, c.exitStatus) << *c.words.begin();
        EXPECT_EQ(parsed.messages, c.messages) << *c.words.begin();
        // Also holds for -help, whose usage goes to standard error, unlike that of --help and /?.
        EXPECT_EQ(parsed.output, "") << *c.words.begin();
    }
}

// The spellings other programs are asked by write what was asked for on standard output,
// and nothing on standard error.
TEST(ParseOptions, PrintsTheHelpAndVersionAskedForOnStandardOutput) {
    struct Case {
        const char *name;
        std::initializer_list<const char *> words;
        // Options read before -version are dropped, and a -sdk after it is not missed for its
        // value, since reading has stopped by then.
        std::string output;
    } cases[] = {
        {"--help", {"--help"}, kUsage},
        {"--help in capitals", {"--HELP"}, kUsage},
        {"/?", {"/?"}, kUsage},
        {"/? before an unknown word", {"/?", "-bogus"}, kUsage},
        {"-version", {"-version"}, kVersion},
        {"-version in capitals", {"-VERSION"}, kVersion},
        {"-version mixed", {"-VerSion"}, kVersion},
        {"--version", {"--version"}, kVersion},
        {"--version mixed", {"--Version"}, kVersion},
        // The first read wins; what follows is not looked at.
        {"-version before -help", {"-version", "-help"}, kVersion},
        {"/? before --version", {"/?", "--version"}, kUsage},
        {"--version before /?", {"--version", "/?"}, kVersion},
        {"-version before an unknown word", {"-version", "-bogus"}, kVersion},
        {"-version before -sdk without a value", {"-version", "-sdk"}, kVersion},
        {"-version after every option",
         {"-list", "-sdk", "A", "-script", "f", "-version"},
         kVersion},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(c.words);
        EXPECT_FALSE(parsed.outcome.options.has_value());
        EXPECT_EQ(parsed.outcome.exitStatus, 0);
        EXPECT_EQ(parsed.output, c.output);
        EXPECT_EQ(parsed.messages, "");
    }
}

TEST(PrintUsage, WritesTheElevenLinesAndNothingElse) {
    testing::internal::CaptureStderr();
    printUsage();
    // Compared whole, so a line added, lost or changed fails.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kUsage);
}

} // namespace
