#include "app/run_options.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

const char kUsage[] = "Fenwyn - Convenience Tool to setup your environment \n"
                      "              for crosscompilation to Windows CE \n"
                      "Options: \n"
                      "-help                This output \n"
                      "-list                List all available SDKs \n"
                      "-sdk <name>          Select specified SDK. \n"
                      "                     Note: SDK names with spaces need to be \n"
                      "                     specified in parenthesis \n"
                      "                     default: Windows Mobile 5.0 Pocket PC SDK (ARMV4I) \n"
                      "-script <file>       Create a script file which can be launched \n"
                      "                     to setup your environment for specified SDK \n";

QStringList wordsOf(std::initializer_list<const char *> words) {
    QStringList list{QStringLiteral("fenwyn")};
    for (const char *word : words)
        list.append(QString::fromLatin1(word));
    return list;
}

struct Parsed {
    OptionOutcome outcome;
    std::string messages;
};

Parsed parse(std::initializer_list<const char *> words) {
    qunsetenv("QT_FATAL_WARNINGS");
    testing::internal::CaptureStderr();
    OptionOutcome outcome = parseOptions(wordsOf(words));
    return {outcome, testing::internal::GetCapturedStderr()};
}

TEST(ArgumentWords, EveryByteBecomesTheCharacterOfTheSameValue) {
    const char *argv[] = {"fenwyn", "-sdk", "caf\xe9 \xc3\xa9", ""};
    const QStringList words = argumentWords(4, argv);
    ASSERT_EQ(words.size(), 4);
    EXPECT_EQ(words.at(2), QString::fromUtf8("caf\xc3\xa9 \xc3\x83\xc2\xa9"));
    EXPECT_TRUE(words.at(3).isEmpty());
}

TEST(ParseOptions, ReadsOptionsIntoTheRecord) {
    struct Case {
        std::initializer_list<const char *> words;
        bool listMode;
        const char *sdkName;
        const char *scriptFile;
    } cases[] = {
        {{"-list"}, true, "", ""},
        {{"-LIST"}, true, "", ""},
        {{"-Sdk", "My SDK"}, false, "My SDK", ""},
        {{"-SCRIPT", "Env.BAT"}, false, "", "Env.BAT"},
        {{"-sdk", "A", "-sdk", "B"}, false, "B", ""},
        {{"-script", "x.bat", "-script", "y.bat"}, false, "", "y.bat"},
        {{"-sdk", "-list"}, false, "-list", ""}, // a value is never an option
        {{"-sdk", "-help"}, false, "-help", ""},
        {{"-sdk", "", "-script", ""}, false, "", ""},
        {{"-list", "-sdk", "S", "-script", "f"}, true, "S", "f"},
    };
    for (const Case &c : cases) {
        const Parsed parsed = parse(c.words);
        ASSERT_TRUE(parsed.outcome.options.has_value()) << *c.words.begin();
        EXPECT_EQ(parsed.outcome.options->listMode, c.listMode);
        EXPECT_EQ(parsed.outcome.options->sdkName, QString::fromLatin1(c.sdkName));
        EXPECT_EQ(parsed.outcome.options->scriptFile, QString::fromLatin1(c.scriptFile));
        EXPECT_EQ(parsed.messages, "");
    }
}

TEST(ParseOptions, EndsTheRunWithItsMessageAndStatus) {
    const std::string usage = kUsage;
    struct Case {
        std::initializer_list<const char *> words;
        std::string messages;
        int exitStatus;
    } cases[] = {
        {{"-help"}, usage, 0},
        {{"-HELP"}, usage, 0},
        {{"-Help", "-bogus"}, usage, 0},
        {{"-list", "-help"}, usage, 0},
        {{"-bogus", "-help"}, "Unknown option:-bogus\n" + usage, -1},
        {{"-FOO"}, "Unknown option:-FOO\n" + usage, -1},
        {{"My SDK"}, "Unknown option:My SDK\n" + usage, -1},
        {{""}, "Unknown option:\n" + usage, -1},
        {{"--list"}, "Unknown option:--list\n" + usage, -1},
        {{"/list"}, "Unknown option:/list\n" + usage, -1},
        {{"-list "}, "Unknown option:-list \n" + usage, -1},
        {{"-lis"}, "Unknown option:-lis\n" + usage, -1},
        {{"-\xe9"}, "Unknown option:-?\n" + usage, -1},
        {{"-%s%n"}, "Unknown option:-%s%n\n" + usage, -1},
        {{"-sdk"}, "No SDK specified.\n", -1},
        {{"-list", "-SDK"}, "No SDK specified.\n", -1},
        {{"-script"}, "No scriptfile specified.\n", -1},
        {{"-sdk", "A", "-script"}, "No scriptfile specified.\n", -1},
    };
    for (const Case &c : cases) {
        const Parsed parsed = parse(c.words);
        EXPECT_FALSE(parsed.outcome.options.has_value()) << *c.words.begin();
        EXPECT_EQ(parsed.outcome.exitStatus, c.exitStatus) << *c.words.begin();
        EXPECT_EQ(parsed.messages, c.messages) << *c.words.begin();
    }
}

TEST(PrintUsage, WritesTheElevenLinesAndNothingElse) {
    testing::internal::CaptureStderr();
    printUsage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kUsage);
}

} // namespace
