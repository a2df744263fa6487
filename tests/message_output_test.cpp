#include "messages/message_output.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fenwyn;

namespace {

QString fromUtf16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

TEST(ComposedLine, EveryItemIsFollowedByOneSpace) {
    const QString name = QStringLiteral("Windows Mobile 5.0 Pocket PC SDK (ARMV4I)");
    EXPECT_EQ(composeItems("Options:"), QStringLiteral("Options: "));
    EXPECT_EQ(composeItems("SDK Name:", name),
              QStringLiteral("SDK Name: \"Windows Mobile 5.0 Pocket PC SDK (ARMV4I)\" "));
    EXPECT_EQ(composeItems("XML ERROR:", qint64(7), ": ",
                           QStringLiteral("Opening and ending tag mismatch.")),
              QStringLiteral("XML ERROR: 7 :  \"Opening and ending tag mismatch.\" "));
}

TEST(ComposedLine, ItemKindsRenderTheirEdgeValues) {
    EXPECT_EQ(composeItems(QString()), QStringLiteral("\"\" "));
    EXPECT_EQ(composeItems(""), QStringLiteral(" "));
    EXPECT_EQ(composeItems(static_cast<const char *>(nullptr)), QStringLiteral(" "));
    EXPECT_EQ(composeItems(qint64(-42), qint64(0), std::numeric_limits<qint64>::min()),
              QStringLiteral("-42 0 -9223372036854775808 "));
    // Nothing inside a string item is escaped, a line break included.
    EXPECT_EQ(composeItems(QStringLiteral("a\"b\\c\nd")), QStringLiteral("\"a\"b\\c\nd\" "));
    EXPECT_EQ(toEightBit(composeItems("SDK Name:", fromUtf16(u"\u03a9 SDK"))),
              QByteArray("SDK Name: \"? SDK\" "));
}

// Text shown without quotes goes to bytes once, with the line: beyond 0xFF each UTF-16
// code unit is '?', and a NUL stays in the line.
TEST(ComposedLine, ShowsUnquotedTextAsItIs) {
    const struct {
        const char *name;
        QString text;
        QByteArray line;
    } cases[] = {
        {"a setting", QStringLiteral("PATH=C:\\ce;%PATH%"), "PATH=C:\\ce;%PATH% "},
        {"empty", QString(), " "},
        {"quotes stay as they are", QStringLiteral("a\"b"), "a\"b "},
        {"a byte above 0x7F", QString(QChar(0xE9)), "\xe9 "},
        {"beyond 0xFF", fromUtf16(u"\u03a9\U0001F600"), "??? "},
        {"a NUL", QString(QChar(0)) + QLatin1Char('x'), QByteArray("\0x ", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toEightBit(composeItems(UnquotedText{c.text})), c.line);
    }
}

TEST(Utf8Argument, FollowsTheToolsOwnReading) {
    struct Case {
        QByteArray argument;
        QByteArray line;
    } cases[] = {
        {"-foo", "-foo"},
        {"-\xe9", "-?"},                    // lead byte cut off by the end
        {"-\xc3\xa9", "-\xe9"},             // U+00E9 gives its one byte
        {"\xc2\x80", "\x80"},               // U+0080, the smallest two-byte form
        {"\xdf\xbf", "?"},                  // U+07FF, the largest two-byte form
        {"\xc3\xa9\xbf", "\xe9?"},          // a whole sequence, then a stray
        {"\xc3\xbf", "\xff"},               // U+00FF, the last one-byte character
        {"\xc4\x80", "?"},                  // U+0100, the first beyond it
        {"\xf4\x8f\xbf\xbf", "??"},         // U+10FFFF, the last code point
        {"\xf0\x90\x80\x80", "??"},         // U+10000, the smallest four-byte form
        {"\xe2\x82\x41", "??A"},            // broken sequence, then a stray
        {"\xef\xbb\xbfX", "X"},             // leading byte-order mark dropped
        {"\xef\xbb\xbf", ""},               // ... even when nothing follows
        {"a\xef\xbb\xbf", "a?"},            // not leading: U+FEFF is '?'
        {"A\xbb\xbf", "A??"},               // only the mark's last two bytes, after a letter
        {"\xef\xbb\xbeX", "?X"},            // U+FEFE only begins like the mark
        {"\xef\xbc\xbfX", "?X"},            // U+FF3F begins and ends like it
        {"\xe2\x82\xac", "?"},              // U+20AC
        {"\xf0\x9f\x98\x80", "??"},         // U+1F600
        {"\xc0\x80", "?"},                  // overlong two-byte form
        {"\xc1\xbf", "?"},                  // ... of U+007F, the largest one
        {"\xe0\x80\xaf", "?"},              // overlong three-byte form
        {"\xe0\x83\xa9", "?"},              // ... of U+00E9, which 8 bits hold
        {"\xf0\x80\x83\xa9", "?"},          // ... and in four bytes
        {"\xf0\x8f\xbf\xbf", "?"},          // overlong four-byte form
        {"\xed\xa0\x80", "?"},              // surrogate
        {"\xef\xbf\xbe\xef\xbf\xbf", "??"}, // U+FFFE, U+FFFF
        {"\xef\xbf\xbd", "?"},              // U+FFFD
        {"\xf4\x90\x80\x80", "?"},          // above U+10FFFF
        {"\xf7\xbf\xbf\xbf", "?"},          // far above U+10FFFF
        {"\x80\xbf", "??"},                 // stray continuation bytes
        {"\xf8\xfc\xfe\xff", "????"},       // bytes that never lead
        {"\xf8\x88\x80\x80", "????"},       // ... not even before continuation bytes
        {"\xe2\x82", "??"},                 // cut short: one per byte
        {"\xf0\x9f\x98", "???"},
        {"\xc3\x41\xa9", "?A?"},
        {"\xc3\xc0", "??"}, // 0xC0 cannot continue a sequence, only lead one
        {"%s %d", "%s %d"}, // not interpreted again
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8ArgumentToEightBit(c.argument.constData()), c.line)
            << c.argument.toHex().constData();
    EXPECT_EQ(utf8ArgumentToEightBit(nullptr), QByteArray());
}

TEST(FormattedLine, PutsArgumentsInPlaceOfEachPercentS) {
    EXPECT_EQ(formatMessage("Unknown option:%s", {"-foo"}), QByteArray("Unknown option:-foo"));
    EXPECT_EQ(formatMessage("Could not find specified SDK: %s", {"My SDK"}),
              QByteArray("Could not find specified SDK: My SDK"));
    EXPECT_EQ(formatMessage("Selected SDK is not valid!", {}),
              QByteArray("Selected SDK is not valid!"));
    EXPECT_EQ(formatMessage("%s and %s", {"a%sb", "100%"}), QByteArray("a%sb and 100%"));
    EXPECT_EQ(formatMessage("Unknown option:%s", {"-\xe9"}), QByteArray("Unknown option:-?"));
    EXPECT_EQ(formatMessage("50%", {}), QByteArray("50%"));
    EXPECT_EQ(formatMessage("%s and %s", {"a"}), QByteArray("a and ")); // one argument short
}

// The switch is read from the environment of the process that writes the line.
void withFatalWarnings(const char *value) {
    if (value == nullptr)
        qunsetenv("QT_FATAL_WARNINGS");
    else
        qputenv("QT_FATAL_WARNINGS", QByteArray(value));
}

TEST(WriteMessage, FatalAlwaysEndsWithStatusOne) {
    EXPECT_EXIT((withFatalWarnings(nullptr), writeMessage(MessageLevel::Fatal, "gone")),
                testing::ExitedWithCode(1), "^gone\n$");
    EXPECT_EXIT(printFatal("QList: Out of memory"), testing::ExitedWithCode(1),
                "^QList: Out of memory\n$");
}

// qputenv(name, "") removes the variable on Windows, so a process cannot give itself an
// empty one there; the end-to-end tests hand the tool an environment that holds it.
#ifdef Q_OS_WIN
const char *const kSwitchValues[] = {"0", "1"};
#else
const char *const kSwitchValues[] = {"", "0", "1"};
#endif

TEST(WriteMessage, WarningEndsTheProcessOnlyUnderTheSwitch) {
    for (const char *value : kSwitchValues) {
        EXPECT_EXIT((withFatalWarnings(value), printWarning("careful"), std::exit(7)),
                    testing::ExitedWithCode(1), "^careful\n$")
            << "QT_FATAL_WARNINGS=" << value;
    }
    EXPECT_EXIT((withFatalWarnings(nullptr), printWarning("careful"), std::exit(7)),
                testing::ExitedWithCode(7), "^careful\n$");
}

TEST(WriteMessage, DebugNeverEndsTheProcess) {
    EXPECT_EXIT((withFatalWarnings("1"), debugLine("Options:"), std::exit(7)),
                testing::ExitedWithCode(7), "^Options: \n$");
}

} // namespace
