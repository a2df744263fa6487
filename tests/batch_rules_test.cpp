#include "script/batch_rules.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

// The text as the configuration gives it, one character per byte.
QString latin1(const char *text) {
    return QString::fromLatin1(text);
}

struct TextCase {
    const char *text;
    qsizetype at; // where the rule is broken, or kNowhere
};

TEST(LineEndInside, FindsWhatCmdTakesForALineEnd) {
    const TextCase cases[] = {
        {"a\tb & c \x1b\x19\x1b", kNowhere},
        {"a\nb", 1},
        {"a\rb", 1},
        {"C:\\VS\x1a"
         "calc.exe",
         5},
        {"\x1a", 0},
        {"ab\r\n", 2},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(lineEndInside(latin1(c.text)), c.at) << printers::quoted(c.text);
}

// A text may lie inside a longer one, as QString::fromRawData makes it: a line end just
// before it is not part of it.
TEST(LineEndInside, LooksAtNothingBeforeTheText) {
    static const char16_t around[] = u"\ra\n";
    const QString text = QString::fromRawData(reinterpret_cast<const QChar *>(around + 1), 2);
    EXPECT_EQ(lineEndInside(text), 1);
}

TEST(StrayPercentSign, TakesEveryPercentSignAsCmdPairsThem) {
    const TextCase cases[] = {
        {"", kNowhere},
        {"C:\\ce\\bin;%PATH%", kNowhere},
        {"%path%;%Include%;%_x1%;%a%%B_%;%zZ09%", kNowhere},
        {"%A%B%C%", kNowhere}, // B lies between two references
        {"%", 0},
        {"50%", 2},
        {"%PATH", 0},
        {"%PATH%%", 6},
        {"%%", 0},
        {"%%PATH%%", 0},
        {"%1", 0},
        {"%1x%", 0},
        {"%*", 0},
        {"%~0", 0},
        {"%~dp0%", 0},
        {"%~f0;%PATH%", 0}, // the first '%' pairs with the one before PATH
        {"%X:~0,1%", 0},
        {"%\"%&mkdir M1", 0},
        {"%a b%", 0},
        {"%&%", 0},
        {"%a-b%", 0},
        {"%\xe9%", 0},
        {"C:\\%PATH%;%1", 10},
        {"%a%%b c%", 3},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(strayPercentSign(latin1(c.text)), c.at) << printers::quoted(c.text);
}

// Each of cmd's own names in any letter case, whole and between two '%' of one pair;
// a name that only contains one, or a pair that only looks like one across two
// references, is the caller's.
TEST(DynamicVariableReference, FindsTheNamesCmdMakesUpItself) {
    const struct {
        const char *text;
        qsizetype at;
        qsizetype size;
    } cases[] = {
        {"", kNowhere, 0},
        {"C:\\ce\\bin;%PATH%", kNowhere, 0},
        {"%CD%\\bin;C:\\win", 0, 4},
        {"C:\\x;%cd%", 5, 4},
        {"%__CD__%", 0, 8},
        {"%__appdir__%", 0, 12},
        {"%CmdCmdLine%", 0, 12},
        {"%CMDEXTVERSION%", 0, 15},
        {"%DATE%", 0, 6},
        {"%time%", 0, 6},
        {"%RANDOM%", 0, 8},
        {"%ErrorLevel%", 0, 12},
        {"%HIGHESTNUMANODENUMBER%", 0, 23},
        {"%PATH%;%DATE%", 7, 6},
        {"%CDX%;%XCD%;%C%;%D%", kNowhere, 0},
        {"%A%CD%B%", kNowhere, 0}, // CD lies between two references
        {"%PATH%CD%", kNowhere, 0},
        {"%A%%CD%", 3, 4}, // right after another reference
    };
    for (const auto &c : cases) {
        const Reference found = dynamicVariableReference(latin1(c.text));
        EXPECT_EQ(found.at, c.at) << printers::quoted(c.text);
        EXPECT_EQ(found.size, c.size) << printers::quoted(c.text);
    }
}

TEST(CodePageHazard, FindsAHighByteBeforeWhatCmdReads) {
    const TextCase cases[] = {
        {"C:\\caf\xe9\\lib;\xe9;\xe9 x;\x81\x81;a", kNowhere},
        {"\x7f&\x7f\"\x7f", kNowhere},                // below 0x80
        {"\"\xe9&\xe9|\xe9<\xe9>\xe9^\";", kNowhere}, // inside quotes they are text either way
        {"\xe9", 0},                                  // the line end follows
        {"a\xe9\xe9", 2},
        {"\x80&", 0},
        {"\xff^", 0},
        {"\xe9|", 0},
        {"\xe9<", 0},
        {"\xe9>", 0},
        {"C:\\\x83|x", 3},
        {"\xe9\"", 0},
        {"\"\xe9\"", 1},
        {"\xe9%PATH%", 0},
        {"\"a\"\xe9&", 3}, // outside again
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(codePageHazard(latin1(c.text)), c.at) << printers::quoted(c.text);
    // Beyond 0xFF a character is one byte, '?', in the script.
    for (const char *text : {"\xc4\x80&", "\xd0\xa9&"})
        EXPECT_EQ(codePageHazard(QString::fromUtf8(text)), kNowhere) << printers::quoted(text);
}

TEST(ReferenceHazard, FindsAValueThatWouldSplitTheLineOtherwise) {
    struct Case {
        const char *text;
        const char *value;
        qsizetype at;
        const char *reference; // as written there
        char bared;
    };
    const Case cases[] = {
        {"INCLUDE=%PATH%", "C:\\bin;%PATH%", kNowhere, "", 0},
        {"INCLUDE=%PATH%", "C:\\AT&T", 8, "%PATH%", '&'},
        {"INCLUDE=%path%", "C:\\AT&T", 8, "%path%", '&'}, // names in any letter case
        {"INCLUDE=%Path%;x", "a|b", 8, "%Path%", '|'},
        {"INCLUDE=%PATH%", "a<b", 8, "%PATH%", '<'},
        {"INCLUDE=%PATH%", "a>b", 8, "%PATH%", '>'},
        {"INCLUDE=%PATH%", "a^", 8, "%PATH%", '^'},
        {"INCLUDE=%PATHS%;%INCLUDE%", "a&b", kNowhere, "", 0},
        {"INCLUDE=PATH", "a&b", kNowhere, "", 0},
        {"INCLUDE=%PATH%", "\"C:\\A&B\";C:\\x", kNowhere, "", 0},
        {"INCLUDE=%PATH%", "\"C:\\x", 8, "%PATH%", '"'}, // the rest of the line would be quoted
        {"INCLUDE=\"%PATH%", "a\"", 9, "%PATH%", '"'},
        {"INCLUDE=\"%PATH%\"", "C:\\A&B", kNowhere, "", 0},
        {"INCLUDE=\"%PATH%\"", "\"C:\\A&B\"", 9, "%PATH%", '&'},
        {"INCLUDE=%PATH%;\"%PATH%\"", "\"a&b\"", 16, "%PATH%", '&'}, // only the second one
        {"INCLUDE=\"a\"%PATH%", "a&b", 11, "%PATH%", '&'},
        {"INCLUDE=\"a\"%PATH%", "\"a&b\"", kNowhere, "", 0},
        {"INCLUDE=%A%PATH%B%", "a&b", kNowhere, "", 0},  // PATH lies between two references
        {"x %PATH%", "C:\\AT&T", 2, "%PATH%", '&'},      // a byte below '%' before it
        {"%PATH%;%path%", "\"a&\"b&", 0, "%PATH%", '&'}, // the first of two
    };
    for (const Case &c : cases) {
        const QString text = latin1(c.text);
        const ReferenceHazard hazard =
            referenceHazard(text, QStringLiteral("PATH"), latin1(c.value));
        EXPECT_EQ(hazard.at, c.at)
            << printers::quoted(c.text) << " with " << printers::quoted(c.value);
        if (hazard.at == kNowhere)
            continue;
        EXPECT_EQ(text.mid(hazard.at, hazard.size), latin1(c.reference))
            << printers::quoted(c.text) << " with " << printers::quoted(c.value);
        EXPECT_EQ(hazard.bared, QLatin1Char(c.bared))
            << printers::quoted(c.text) << " with " << printers::quoted(c.value);
    }
}

TEST(WithValuesOf, PutsTheValueWhereEachReferenceToTheVariableIs) {
    struct Case {
        const char *text;
        const char *expanded;
    };
    const Case cases[] = {
        {"", ""},
        {"C:\\inc", "C:\\inc"},
        {"%PATH%", "\"v&\""},
        {"a;%path%;%PATHS%;%Path%b", "a;\"v&\";%PATHS%;\"v&\"b"},
        {"%A%PATH%B%", "%A%PATH%B%"}, // PATH lies between two references
        {"%INCLUDE%;%PATH%", "i%;\"v&\""},
        {"%PATH%INCLUDE%", "\"v&\"INCLUDE%"}, // each '%' closes one reference at most
    };
    for (const Case &c : cases) {
        EXPECT_EQ(withValuesOf(latin1(c.text), {{QStringLiteral("PATH"), QStringLiteral("\"v&\"")},
                                                {QStringLiteral("INCLUDE"), QStringLiteral("i%")}}),
                  latin1(c.expanded))
            << printers::quoted(c.text);
    }
    // One pass: a value that holds a reference is not looked into again.
    EXPECT_EQ(withValuesOf(QStringLiteral("%PATH%;%INCLUDE%"),
                           {{QStringLiteral("PATH"), QStringLiteral("%INCLUDE%")},
                            {QStringLiteral("INCLUDE"), QStringLiteral("i")}}),
              QStringLiteral("%INCLUDE%;i"));
}

} // namespace
