/*
 * Checks that toEightBit gives each UTF-16 code unit up to U+00FF the byte of the same value and
 * each one above it a '?'.
 */
#include "text/eight_bit.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace fenwyn;

namespace {

QString fromUtf16(std::u16string_view text) {
    // The length counts code units, so a surrogate pair stays two QChars.
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

TEST(EightBitConversion, KeepsLatin1AndMarksEverythingAbove) {
    struct Case {
        std::u16string_view text;
        QByteArray bytes;
    } cases[] = {
        {u"plain", "plain"},
        {u"caf\u00e9 \u00ff\u0080", QByteArray("caf\xe9 \xff\x80")},
        {u"\u0100\u03a9 SDK", "?? SDK"},
        {u"\U0001F600!", "?\?!"}, // two code units, two marks
        {u"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toEightBit(fromUtf16(c.text)), c.bytes) << printers::quoted(fromUtf16(c.text));
}

} // namespace
