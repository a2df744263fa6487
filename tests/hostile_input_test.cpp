// Configurations made to hurt: the tool must end promptly, within bounded memory,
// with the line and status it gives for any other bad configuration.
#include "tool_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const std::string kNoSdk = "Could not find any installed SDK, aborting!\n";

#ifdef FENWYN_SANITIZED
constexpr double kSlowdown = 10; // instrumented code and its shadow memory
#else
constexpr double kSlowdown = 1;
#endif

struct Bounds {
    double seconds;
    long memoryMiB;
};

void expectWithin(const ProcessResult &result, Bounds bounds) {
    testing::Test::RecordProperty("milliseconds", int(result.seconds * 1000));
    testing::Test::RecordProperty("peak_kib", int(result.peakMemoryKiB));
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_LT(result.seconds, bounds.seconds * kSlowdown);
#ifndef FENWYN_SANITIZED
    EXPECT_LT(result.peakMemoryKiB, bounds.memoryMiB * 1024);
#endif
}

bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

QByteArray platform(const QByteArray &name, const QByteArray &include) {
    return "<Platform><Directories Include=\"" + include +
           "\" Library=\"$(VCInstallDir)lib\" Path=\"$(PATH)\"/><PlatformName>" + name +
           "</PlatformName><OSMajorVersion>5</OSMajorVersion></Platform>";
}

class HostileInput : public testing::Test {
protected:
    ToolHome home;
};

TEST_F(HostileInput, EntityExpansionBombIsRefusedAtOnce) {
    QByteArray entities = "<!ENTITY a0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    for (int level = 1; level < 12; ++level) {
        QByteArray references;
        for (int i = 0; i < 10; ++i)
            references += "&a" + QByteArray::number(level - 1) + ";";
        entities += "<!ENTITY a" + QByteArray::number(level) + " \"" + references + "\">";
    }
    home.writeConfiguration("<?xml version=\"1.0\"?>\n<!DOCTYPE R [" + entities + "]>\n<R>" +
                            platform("&a11;", "i") + "</R>\n");
    const ProcessResult result = home.run({"-list"});
    expectWithin(result, {1, 64});
    EXPECT_EQ(result.standardError,
              onStandardError(
                  "XML ERROR: 3 :  \"Entity expands to more characters than the entity expansion "
                  "limit.\" \n" +
                  kNoSdk));
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
}

TEST_F(HostileInput, AConfigurationThatNeverEndsIsGivenUpAtItsFirstError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device file that never ends";
#else
    QFile::remove(home.configurationPath());
    ASSERT_EQ(symlink("/dev/zero", home.configurationPath().toLocal8Bit().constData()), 0);
    const ProcessResult result = home.run({"-list"});
    expectWithin(result, {2, 64});
    EXPECT_TRUE(startsWith(result.standardError, "XML ERROR: 1 :  \"")) << result.standardError;
    EXPECT_TRUE(endsWith(result.standardError, onStandardError("\" \n" + kNoSdk)))
        << result.standardError;
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
#endif
}

TEST_F(HostileInput, AGigabyteOfGarbageIsNotReadIntoMemory) {
    {
        QFile config(home.configurationPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        std::mt19937 random(7);
        QByteArray garbage = "<?xml version=\"1.0\"?><VCPlatformConfigurationFile>";
        while (garbage.size() < 65536)
            garbage += char(random());
        config.write(garbage);
        ASSERT_TRUE(config.resize(qint64(1) << 30)); // the rest is a hole: no disk used
    }
    const ProcessResult result = home.run({"-sdk", "x"});
    expectWithin(result, {2, 64});
    EXPECT_TRUE(startsWith(result.standardError, "XML ERROR: ")) << result.standardError;
    EXPECT_TRUE(endsWith(result.standardError, onStandardError("\" \n" + kNoSdk)))
        << result.standardError;
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
}

TEST_F(HostileInput, DeepNestingAroundAValidPlatform) {
    constexpr int kDepth = 200000;
    QByteArray document = "<R>";
    document += QByteArray("<n>").repeated(kDepth);
    document += platform("Deep", "$(VCInstallDir)inc");
    document += QByteArray("</n>").repeated(kDepth);
    home.writeConfiguration(document + "</R>");
    const ProcessResult result = home.run({"-sdk", "Deep"});
    expectWithin(result, {5, 256});
    EXPECT_EQ(result.standardError,
              onStandardError("Please set up your environment with the following paths: \n"
                              "PATH=%PATH% \n"
                              "INCLUDE=Tools\\VC\\inc \n"
                              "LIB=Tools\\VC\\lib \n"));
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(HostileInput, AHugeDirectoryListIsCleanedInLinearTime) {
    constexpr int kSegments = 1000000;
    constexpr int kMacros = 5000;
    QByteArray include = QByteArray("dir123\\").repeated(kSegments);
    include += QByteArray("..\\").repeated(kSegments);
    include += QByteArray("$(VCInstallDir)inc;").repeated(kMacros);
    ASSERT_GT(include.size(), 10 * 1000 * 1000);
    home.writeConfiguration("<R>" + platform("Huge", include) + "</R>");
    const ProcessResult result = home.run({"-sdk", "Huge"});
    expectWithin(result, {5, 512});
    const std::string expectedInclude =
        "INCLUDE=" + QByteArray("Tools\\VC\\inc;").repeated(kMacros).chopped(1).toStdString();
    EXPECT_EQ(result.standardError,
              onStandardError("Please set up your environment with the following paths: \n"
                              "PATH=%PATH% \n" +
                              expectedInclude + " \nLIB=Tools\\VC\\lib \n"));
    EXPECT_EQ(result.exitStatus, 0);
}

// A piece never ends in white space after a letter, so such a run over many pieces is
// held whole: looking for its end must stay linear, and its lines count once each.
TEST_F(HostileInput, LongWhiteSpaceAfterANameIsReadInLinearTime) {
    constexpr int kLines = 30 * 1000 * 1000;
    home.writeConfiguration("<R><a" + QByteArray(kLines, '\n') + "<");
    const ProcessResult result = home.run({"-list"});
    expectWithin(result, {4, 512});
    EXPECT_EQ(result.standardError,
              onStandardError("XML ERROR: " + std::to_string(kLines + 1) +
                              " :  \"Expected '>' or '/', but got '<'.\" \n" + kNoSdk));
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
}

// Lines the tool may write about a configuration, whatever it holds.
bool isKnownLine(const std::string &line) {
    static const char *const prefixes[] = {
        "XML ERROR: ",
        "Could not find any installed SDK, aborting!",
        "Could not find specified SDK: ",
        "Selected SDK is not valid!",
        "Selected SDK is not officially supported and might not work",
        "No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK"};
    for (const char *prefix : prefixes) {
        if (startsWith(line, prefix))
            return true;
    }
    return false;
}

const char *const kTokens[] = {"<Platform>",
                               "</Platform>",
                               "<PlatformName>",
                               "</PlatformName>",
                               "<Directories Path=\"",
                               "&amp;",
                               "]]>",
                               "<!--",
                               "-->",
                               "$(PATH)",
                               "\r\n",
                               "&#10;",
                               "\"",
                               "<",
                               "\xff"};

QByteArray mutated(const QByteArray &original, std::mt19937 &random) {
    QByteArray bytes = original;
    const int edits = 1 + int(random() % 8);
    for (int edit = 0; edit < edits && !bytes.isEmpty(); ++edit) {
        const qsizetype at = qsizetype(random() % quint32(bytes.size()));
        switch (random() % 4) {
        case 0:
            bytes.data()[at] = char(random());
            break;
        case 1:
            bytes.remove(at, qsizetype(random() % 64));
            break;
        case 2:
            bytes.insert(at, kTokens[random() % std::size(kTokens)]);
            break;
        default:
            bytes.insert(at, bytes.mid(at, qsizetype(random() % 256)));
            break;
        }
    }
    return bytes;
}

// Markup-like noise: the tokens above and random bytes, in any order.
QByteArray randomConfiguration(std::mt19937 &random) {
    QByteArray bytes = "<R>";
    for (int piece = int(random() % 200); piece > 0; --piece) {
        if (random() % 3 == 0)
            bytes += char(random());
        else
            bytes += kTokens[random() % std::size(kTokens)];
    }
    return bytes;
}

TEST_F(HostileInput, RandomAndMutatedConfigurationsEndWithAStatusNeverASignal) {
    QFile sampleFile(QStringLiteral(FENWYN_SAMPLE_CONFIGURATION));
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    const QByteArray sample = sampleFile.readAll();
    std::mt19937 random(20261231);
    for (int round = 0; round < 150; ++round) {
        const QByteArray configuration =
            round % 5 == 4 ? randomConfiguration(random) : mutated(sample, random);
        home.writeConfiguration(configuration);
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        const ProcessResult result = home.run({"-script", "env.bat"});
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectWithin(result, {5, 256});
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == kStatusMinusOne)
            << result.exitStatus;
        bool afterXmlError = false; // the reader's error text may hold a line break
        size_t lineStart = 0;
        for (size_t end; (end = result.standardError.find('\n', lineStart)) != std::string::npos;
             lineStart = end + 1) {
            const std::string line = result.standardError.substr(lineStart, end - lineStart);
            EXPECT_TRUE(isKnownLine(line) || afterXmlError) << line;
            afterXmlError = afterXmlError || startsWith(line, "XML ERROR: ");
        }
        const std::string script = home.file("env.bat");
        if (result.exitStatus == 0) {
            EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 5) << script;
            EXPECT_EQ(script.find('\r'), std::string::npos);
            EXPECT_TRUE(startsWith(script, "@echo off\necho Environment Selection:"));
        } else {
            EXPECT_EQ(script, "<missing>");
        }
    }
}

TEST_F(HostileInput, RunningOutOfMemoryEndsWithTheFatalLine) {
    if (kWindowsHost)
        GTEST_SKIP() << "the tests limit a process's memory only on POSIX hosts (RLIMIT_AS)";
#ifdef FENWYN_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    // Each macro stands for a 100 KB directory: the list would need gigabytes.
    home.writeConfiguration(
        "<R>" + platform("Big", QByteArray("$(VSInstallDir)x;").repeated(20000)) + "</R>");
    const std::string longDirectory = "VSInstallDir=" + std::string(100000, 'x');
    const ProcessResult result =
        home.run({"-list"}, {"VCInstallDir=Tools\\VC\\", longDirectory}, false, 1ULL << 30);
    expectWithin(result, {10, 1100});
    EXPECT_EQ(result.standardError, onStandardError("QList: Out of memory\n"));
    EXPECT_EQ(result.exitStatus, 1);
}

} // namespace
