#include "app/batch_rules.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

// The text as the configuration gives it, one character per byte.
QString latin1(const char *text) {
    return QString::fromLatin1(text);
}

struct TextCase {
    const char *text;
    bool accepted;
};

TEST(FitsOnBatchLine, RejectsWhatCmdTakesForALineEnd) {
    EXPECT_TRUE(fitsOnBatchLine(QStringLiteral("a\tb & c \x1b\x19\x1b")));
    for (const char *text : {"a\nb", "a\rb",
                             "C:\\VS\x1a"
                             "calc.exe",
                             "\x1a"})
        EXPECT_FALSE(fitsOnBatchLine(QString::fromLatin1(text))) << text;
}

TEST(HasOnlyVariableReferences, TakesEveryPercentSignAsCmdPairsThem) {
    const TextCase cases[] = {
        {"", true},
        {"C:\\ce\\bin;%PATH%", true},
        {"%path%;%Include%;%_x1%;%a%%B_%;%zZ09%", true},
        {"%A%B%C%", true}, // B lies between two references
        {"%", false},
        {"50%", false},
        {"%PATH", false},
        {"%PATH%%", false},
        {"%%", false},
        {"%%PATH%%", false},
        {"%1", false},
        {"%1x%", false},
        {"%*", false},
        {"%~0", false},
        {"%~dp0%", false},
        {"%~f0;%PATH%", false}, // the first '%' pairs with the one before PATH
        {"%X:~0,1%", false},
        {"%\"%&mkdir M1", false},
        {"%a b%", false},
        {"%&%", false},
        {"%a-b%", false},
        {"%\xe9%", false},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(hasOnlyVariableReferences(latin1(c.text)), c.accepted) << c.text;
}

TEST(ReadsAlikeInEveryCodePage, RefusesAHighByteBeforeWhatCmdReads) {
    const TextCase cases[] = {
        {"C:\\caf\xe9\\lib;\xe9;\xe9 x;\x81\x81;a", true},
        {"\x7f&\x7f\"\x7f", true},                // below 0x80
        {"\"\xe9&\xe9|\xe9<\xe9>\xe9^\";", true}, // inside quotes they are text either way
        {"\xe9", false},                          // the line end follows
        {"a\xe9\xe9", false},
        {"\x80&", false},
        {"\xff^", false},
        {"\xe9|", false},
        {"\xe9<", false},
        {"\xe9>", false},
        {"C:\\\x83|x", false},
        {"\xe9\"", false},
        {"\"\xe9\"", false},
        {"\xe9%PATH%", false},
        {"\"a\"\xe9&", false}, // outside again
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(readsAlikeInEveryCodePage(latin1(c.text)), c.accepted) << c.text;
    // Beyond 0xFF a character is one byte, '?', in the script.
    for (const char *text : {"\xc4\x80&", "\xd0\xa9&"})
        EXPECT_TRUE(readsAlikeInEveryCodePage(QString::fromUtf8(text))) << text;
}

TEST(TakesValueInPlace, RefusesAValueThatWouldSplitTheLineOtherwise) {
    struct Case {
        const char *text;
        const char *value;
        bool accepted;
    };
    const Case cases[] = {
        {"INCLUDE=%PATH%", "C:\\bin;%PATH%", true},
        {"INCLUDE=%PATH%", "C:\\AT&T", false},
        {"INCLUDE=%path%", "C:\\AT&T", false}, // names in any letter case
        {"INCLUDE=%Path%;x", "a|b", false},
        {"INCLUDE=%PATH%", "a<b", false},
        {"INCLUDE=%PATH%", "a>b", false},
        {"INCLUDE=%PATH%", "a^", false},
        {"INCLUDE=%PATHS%;%INCLUDE%", "a&b", true},
        {"INCLUDE=PATH", "a&b", true},
        {"INCLUDE=%PATH%", "\"C:\\A&B\";C:\\x", true},
        {"INCLUDE=%PATH%", "\"C:\\x", false}, // the rest of the line would be quoted
        {"INCLUDE=\"%PATH%", "a\"", false},
        {"INCLUDE=\"%PATH%\"", "C:\\A&B", true},
        {"INCLUDE=\"%PATH%\"", "\"C:\\A&B\"", false},
        {"INCLUDE=%PATH%;\"%PATH%\"", "\"a&b\"", false}, // only the second one
        {"INCLUDE=\"a\"%PATH%", "a&b", false},
        {"INCLUDE=\"a\"%PATH%", "\"a&b\"", true},
        {"INCLUDE=%A%PATH%B%", "a&b", true}, // PATH lies between two references
    };
    for (const Case &c : cases) {
        EXPECT_EQ(takesValueInPlace(latin1(c.text), QStringLiteral("PATH"), latin1(c.value)),
                  c.accepted)
            << c.text << " with " << c.value;
    }
}

TEST(WithValueOf, PutsTheValueWhereEachReferenceToTheVariableIs) {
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
    };
    for (const Case &c : cases) {
        EXPECT_EQ(withValueOf(latin1(c.text), QStringLiteral("PATH"), QStringLiteral("\"v&\"")),
                  latin1(c.expanded))
            << c.text;
    }
}

} // namespace
