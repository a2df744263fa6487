// A failing check shows Qt's texts as text: what gtest prints for them.
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes a counted view, so a NUL inside the text stays a character. The cast relies on QChar being
// laid out as one 16-bit code unit.
QString fromUtf16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

TEST(QtPrinters, ShowATextAsItsCharactersWithTheUnprintableEscaped) {
    struct Case {
        const char *what;
        QString text;
        std::string shown;
    } cases[] = {
        {"empty", QString(), "\"\""},
        {"printable ASCII", QStringLiteral("SDK Name: ~"), "\"SDK Name: ~\""},
        {"quote and backslash", QStringLiteral("\"C:\\x\""), "\"\\\"C:\\\\x\\\"\""},
        {"line ends and a tab", QStringLiteral("a\r\nb\tc"), "\"a\\r\\nb\\tc\""},
        {"other controls, NUL and DEL", fromUtf16(std::u16string_view(u"\x1a\0\x7f", 3)),
         "\"\\x1a\\x00\\x7f\""},
        {"ISO 8859-1", QString::fromLatin1("caf\xe9 \xa0\x80\xff"), "\"caf\\xe9 \\xa0\\x80\\xff\""},
        {"beyond 0xFF, each code unit", fromUtf16(u"\u03a9\U0001F600"),
         "\"\\u03a9\\ud83d\\ude00\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testing::PrintToString(c.text), c.shown);
    }
}

TEST(QtPrinters, ShowBytesAsText) {
    struct Case {
        const char *what;
        // A literal converted to QByteArray ends at its first NUL, so the row with a NUL passes
        // its length, 3.
        QByteArray bytes;
        std::string shown;
    } cases[] = {
        {"a script", "@echo off\nset PATH=C:\\caf\xe9\r\n",
         "\"@echo off\\nset PATH=C:\\\\caf\\xe9\\r\\n\""},
        {"a NUL byte", QByteArray("a\0b", 3), "\"a\\x00b\""},
        {"bytes at both ends of the range", "\x01\x7f\x80\xff", "\"\\x01\\x7f\\x80\\xff\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testing::PrintToString(c.bytes), c.shown);
    }
}

TEST(QtPrinters, ShowACharacterQuoted) {
    EXPECT_EQ(testing::PrintToString(QChar(u'&')), "'&'");
    // The escape for a unit beyond 0xFF is the same here as inside a text; only the quotes around
    // it differ.
    EXPECT_EQ(testing::PrintToString(QChar(u'\u03a9')), "'\\u03a9'");
    EXPECT_EQ(testing::PrintToString(QLatin1Char('"')), "'\\\"'");
}

TEST(QtPrinters, NameARowsWords) {
    EXPECT_EQ(printers::words(std::initializer_list<const char *>{"-sdk", "caf\xe9 SDK"}),
              "\"-sdk\" \"caf\\xe9 SDK\"");
    EXPECT_EQ(printers::words(std::vector<std::string>{}), "(no words)");
    // Without quotes, a null pointer cannot be mistaken for an empty text, which shows as a pair
    // of quotes.
    EXPECT_EQ(printers::quoted(static_cast<const char *>(nullptr)), "(none)");
}

} // namespace
