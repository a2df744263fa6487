// Configurations made to hurt: the tool must end promptly, within bounded memory,
// with the line and status it gives for any other bad configuration.
#include "cmd_model.h"
#include "host_fixtures.h"
#include "long_text.h"
#include "tool_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const std::string kNoSdk = "Could not find any installed SDK, aborting!\n";

#ifdef FENWYN_SANITIZED
constexpr double kSlowdown = 10; // instrumented code and its shadow memory
#else
constexpr double kSlowdown = kProcessStartSlowdown;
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
    EXPECT_SAME_TEXT(
        result.standardError,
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
    EXPECT_TRUE(startsWith(result.standardError, "XML ERROR: 1 :  \""))
        << long_text::excerpt(result.standardError);
    EXPECT_TRUE(endsWith(result.standardError, onStandardError("\" \n" + kNoSdk)))
        << long_text::excerpt(result.standardError);
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
#endif
}

#ifndef _WIN32
// A writer into the named pipe `fifo`, in a process of its own: it sends `first`, then
// 'y' without end (until the reader has gone) or nothing, keeping the pipe open for
// `holdSeconds`. Only calls a forked child may make.
pid_t startPipeWriter(const QString &fifo, const QByteArray &first, bool endlessly,
                      unsigned holdSeconds) {
    const QByteArray name = QFile::encodeName(fifo);
    const QByteArray more(4096, 'y');
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    signal(SIGPIPE, SIG_DFL);
    const int pipe = open(name.constData(), O_WRONLY);
    if (pipe < 0 || write(pipe, first.constData(), size_t(first.size())) != first.size())
        _exit(1);
    while (endlessly && write(pipe, more.constData(), size_t(more.size())) > 0) {
    }
    sleep(holdSeconds);
    _exit(0);
}
#endif

// A configuration that is a named pipe is read as its writer sends it, and answered as
// soon as what came decides the answer: whether the writer then sends without end or
// waits with the pipe open, the tool neither reads on nor waits for more.
TEST_F(HostileInput, AConfigurationFromAPipeIsAnsweredOnceWhatCameDecidesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows named pipe has no name in a directory";
#else
    constexpr unsigned kHoldSeconds = 10;
    struct Writer {
        const char *what;
        QByteArray first;
        bool endlessly;
    } writers[] = {
        {"x< and then y without end", "x<", true},
        {"64 KiB and then a wait", "x<" + QByteArray(65534, 'y'), false},
    };
#ifdef FENWYN_SANITIZED
    constexpr unsigned long long kAddressSpace = 0;
#else
    constexpr unsigned long long kAddressSpace = 512ULL << 20; // a tool that reads on ends
#endif
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.what);
        QFile::remove(home.configurationPath());
        ASSERT_EQ(mkfifo(QFile::encodeName(home.configurationPath()).constData(), 0600), 0);
        const pid_t pid =
            startPipeWriter(home.configurationPath(), writer.first, writer.endlessly, kHoldSeconds);
        ASSERT_GT(pid, 0);
        const ProcessResult result = home.run({"-list"}, {}, true, kAddressSpace);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        expectWithin(result, {2, 64});
        EXPECT_SAME_TEXT(result.standardError,
                         onStandardError("XML ERROR: 1 :  \"Start tag expected.\" \n" + kNoSdk));
        EXPECT_EQ(result.exitStatus, kStatusMinusOne);
    }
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
    EXPECT_TRUE(startsWith(result.standardError, "XML ERROR: "))
        << long_text::excerpt(result.standardError);
    EXPECT_TRUE(endsWith(result.standardError, onStandardError("\" \n" + kNoSdk)))
        << long_text::excerpt(result.standardError);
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
    EXPECT_SAME_TEXT(result.standardError,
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
    EXPECT_SAME_TEXT(result.standardError,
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
    EXPECT_SAME_TEXT(result.standardError,
                     onStandardError("XML ERROR: " + std::to_string(kLines + 1) +
                                     " :  \"Expected '>' or '/', but got '<'.\" \n" + kNoSdk));
    EXPECT_EQ(result.exitStatus, kStatusMinusOne);
}

// White space after an attribute value is not white space after a keyword: a piece may
// end anywhere in it, so memory stays that of a piece or two, however long it runs.
TEST_F(HostileInput, LongWhiteSpaceAfterAnAttributeIsReadInPieces) {
    if (kWindowsHost)
        GTEST_SKIP() << "the tests limit a process's memory only on POSIX hosts (RLIMIT_AS)";
#ifdef FENWYN_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    home.writeConfiguration("<C a=\"1\"" + QByteArray(100 << 20, ' ') + ">" +
                            platform("Spaced", "i") + "</C>");
    const ProcessResult result = home.run({"-list"}, {}, true, 400ULL << 20);
    expectWithin(result, {5, 400});
    EXPECT_SAME_TEXT(result.standardError,
                     onStandardError("Available SDKs: \nSDK Name: \"Spaced\" \n"));
    EXPECT_EQ(result.exitStatus, 0);
}

// Lines the tool may write about a configuration, whatever it holds.
bool isKnownLine(const std::string &line) {
    static const char *const prefixes[] = {
        "XML ERROR: ", "Could not find any installed SDK, aborting!",
        "Could not find specified SDK: ", "Selected SDK is not valid!",
        "Selected SDK is not officially supported and might not work",
        "No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK",
        // why -script refuses an SDK
        "SDK name: ", "PATH: ", "INCLUDE: ", "LIB: "};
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
            EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 5)
                << long_text::excerpt(script);
            EXPECT_EQ(script.find('\r'), std::string::npos);
            EXPECT_TRUE(startsWith(script, "@echo off\necho Environment Selection:"));
        } else {
            EXPECT_EQ(script, "<missing>");
        }
    }
}

// Pieces of hostile names and lists: cmd's specials and quotes, every kind of '%', and
// text; the generator adds commands that leave a file behind if they run.
const char *const kCmdPieces[] = {
    "&",      "|",         "<",     ">",      "^",    "\"",    "!",  "%",  "%%",       "%PATH%",
    "%path%", "%Include%", "%LIB%", "%NONE%", "%~0",  "%~dp0", "%1", "%*", "%X:~0,1%", "(",
    ")",      " ",         ";",     "\\",     "C:\\", "ab",    "/?", "="};
// Bytes 0x80-0xFF for the lists: double-byte lead bytes among them, alone and as whole
// characters. (A name is typed, and on Windows the words come through a code page.)
const char *const kHighBytePieces[] = {"\x81", "\x83", "\x9f", "\xe0",     "\xe9",  "\xfc",
                                       "\xa0", "\x80", "\xff", "\x83\x41", "\x83|", "\x81^"};

// A name or list of up to `most` pieces; one in six a command that makes `marker`.
QByteArray hostileText(std::mt19937 &random, int most, const QByteArray &marker, bool highBytes) {
    QByteArray text;
    for (int piece = 1 + int(random() % quint32(most)); piece > 0; --piece) {
        const quint32 kind = random() % 6;
        if (kind == 0)
            text += random() % 2 ? "mkdir " + marker : ">" + marker;
        else if (kind == 1 && highBytes)
            text += kHighBytePieces[random() % std::size(kHighBytePieces)];
        else
            text += kCmdPieces[random() % std::size(kCmdPieces)];
    }
    return text;
}

// The bytes as XML text and attribute values hold them.
QByteArray xmlEscaped(const QByteArray &bytes) {
    QByteArray escaped;
    for (const char byte : bytes) {
        const uchar c = uchar(byte);
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else if (c >= 0x80)
            escaped += "&#x" + QByteArray::number(c, 16) + ";";
        else
            escaped += byte;
    }
    return escaped;
}

// One line that says why, then the refusal.
bool isReasonThenRefusal(const std::string &messages) {
    const std::string refusal = onStandardError("Selected SDK is not valid!\n");
    const size_t firstEnd = messages.find('\n');
    return endsWith(messages, refusal) && firstEnd + 1 == messages.size() - refusal.size() &&
           isKnownLine(messages.substr(0, firstEnd)) &&
           !startsWith(messages, "Selected SDK is not valid!");
}

// For SDKs made of the pieces above, many to a cmd start: the tool refuses the SDK, or
// cmd, running its script, holds what the tool prints and runs nothing else. The Windows
// stage runs it in a double-byte code page as well.
TEST_F(HostileInput, RandomListsRunNothingButTheScriptInCmd) {
    if (!kWindowsHost)
        GTEST_SKIP() << "needs Windows' own cmd.exe";
    std::mt19937 random(13);
    int accepted = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<QByteArray> names;
        QByteArray configuration = "<R>";
        for (int sdk = 0; sdk < 50; ++sdk) {
            const QByteArray marker = "M" + QByteArray::number(round * 100 + sdk);
            names.push_back(hostileText(random, 4, marker, false) + " " + QByteArray::number(sdk));
            configuration += "<Platform><Directories Include=\"" +
                             xmlEscaped(hostileText(random, 8, marker, true)) + "\" Library=\"" +
                             xmlEscaped(hostileText(random, 8, marker, true)) + "\" Path=\"" +
                             xmlEscaped(hostileText(random, 8, marker, true)) +
                             "\"/><PlatformName>" + xmlEscaped(names.back()) +
                             "</PlatformName><OSMajorVersion>5</OSMajorVersion></Platform>";
        }
        home.writeConfiguration(configuration + "</R>");
        std::vector<std::string> scripts, printed;
        std::vector<QByteArray> scriptNames;
        for (size_t sdk = 0; sdk < names.size(); ++sdk) {
            const std::string name = names[sdk].toStdString();
            const std::string script = "env" + std::to_string(sdk) + ".bat";
            const ProcessResult settings = home.run({"-sdk", name});
            const ProcessResult written = home.run({"-sdk", name, "-script", script});
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ", SDK " << names[sdk].toHex().constData());
            // A list that cleaning leaves empty is refused either way.
            if (settings.exitStatus != 0) {
                EXPECT_SAME_TEXT(settings.standardError,
                                 onStandardError("Selected SDK is not valid!\n"));
            }
            if (settings.exitStatus != 0) {
                EXPECT_SAME_TEXT(written.standardError,
                                 onStandardError("Selected SDK is not valid!\n"));
            } else if (written.exitStatus != 0) {
                EXPECT_TRUE(isReasonThenRefusal(written.standardError))
                    << long_text::excerpt(written.standardError);
            }
            if (written.exitStatus != 0 || settings.exitStatus != 0) {
                EXPECT_EQ(written.exitStatus, kStatusMinusOne);
                EXPECT_SAME_TEXT(home.file(script.c_str()), "<missing>");
                continue;
            }
            scripts.push_back(script);
            printed.push_back(settings.standardError);
            scriptNames.push_back(names[sdk]);
        }
        accepted += int(scripts.size());
        std::vector<std::string> strays;
        const std::vector<CmdOutcome> outcomes = runScriptsWithCmd(home, scripts, &strays);
        for (size_t i = 0; i < scripts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", SDK "
                                            << scriptNames[i].toHex().constData() << "\n"
                                            << long_text::excerpt(printed[i]));
            const CmdOutcome expected = expectedCmdOutcome(scriptNames[i], printed[i]);
            EXPECT_SAME_TEXT(outcomes[i].echoed, expected.echoed);
            EXPECT_SAME_TEXT(outcomes[i].path, expected.path);
            EXPECT_SAME_TEXT(outcomes[i].include, expected.include);
            EXPECT_SAME_TEXT(outcomes[i].library, expected.library);
        }
        EXPECT_EQ(strays, std::vector<std::string>{}) << "a command of the lists ran";
        for (const std::string &script : scripts)
            QFile::remove(home.directory.filePath(QString::fromStdString(script)));
    }
    EXPECT_GT(accepted, 0) << "the pieces make no SDK that the tool takes";
}

TEST_F(HostileInput, RunningOutOfMemoryEndsWithTheFatalLine) {
    if (kWindowsHost)
        GTEST_SKIP() << "the tests limit a process's memory only on POSIX hosts (RLIMIT_AS)";
#ifdef FENWYN_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    // Each macro stands for a 100 KB directory: the list would need gigabytes once the SDK
    // is chosen and its lists expanded (a listing expands none).
    home.writeConfiguration(
        "<R>" + platform("Big", QByteArray("$(VSInstallDir)x;").repeated(20000)) + "</R>");
    const std::string longDirectory = "VSInstallDir=" + std::string(100000, 'x');
    const ProcessResult listed =
        home.run({"-list"}, {"VCInstallDir=Tools\\VC\\", longDirectory}, false, 1ULL << 30);
    EXPECT_EQ(listed.standardError, onStandardError("Available SDKs: \nSDK Name: \"Big\" \n"));
    EXPECT_EQ(listed.exitStatus, 0);
    const ProcessResult result =
        home.run({"-sdk", "Big"}, {"VCInstallDir=Tools\\VC\\", longDirectory}, false, 1ULL << 30);
    expectWithin(result, {10, 1100});
    EXPECT_SAME_TEXT(result.standardError, onStandardError("QList: Out of memory\n"));
    EXPECT_EQ(result.exitStatus, 1);
}

} // namespace
