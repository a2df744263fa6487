// A failing comparison of long texts tells where they part, in a few hundred characters.
#include "long_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a comparison into a string the tests can check: calling sameText directly, without the
// EXPECT macro, hands back a failed comparison as a value and does not fail the running test. The
// first test compares whole messages for small and edge inputs, the second bounds the message for
// megabyte ones.
std::string failureOf(const std::string &actual, const std::string &expected) {
    const testing::AssertionResult result =
        long_text::sameText("actual", "expected", actual, expected);
    // A success carries no message, so a marker stands for it.
    return result ? "<passes>" : result.message();
}

TEST(SameText, NamesTheFirstDifferenceAndShowsOnlyItsSurroundings) {
    const std::string before = std::string(100, 'x') + "\n" + std::string(50, 'y');
    const std::string after = std::string(100, 'z');
    const struct {
        const char *what;
        std::string actual;
        std::string expected;
        // Compared whole, so any change to the wording or escapes in long_text.h must be made here
        // too.
        std::string failure;
    } cases[] = {
        {"equal", "same\n", "same\n", "<passes>"},
        {"empty and equal", "", "", "<passes>"},
        {"the first byte", "a", "b",
         "The texts differ from byte 0 on (line 1, column 1)\n"
         "  actual: 1 bytes, \"a\"\n"
         "  expected: 1 bytes, \"b\""},
        {"one ends first", "abc", "abcd",
         "The texts differ from byte 3 on (line 1, column 4)\n"
         "  actual: 3 bytes, \"abc\"\n"
         "  expected: 4 bytes, \"abcd\""},
        {"empty against a text", "", "x\n",
         "The texts differ from byte 0 on (line 1, column 1)\n"
         "  actual: 0 bytes, \"\"\n"
         "  expected: 2 bytes, \"x\\n\""},
        {"right after a line feed", "a\nb", "a\nc",
         "The texts differ from byte 2 on (line 2, column 1)\n"
         "  actual: 3 bytes, \"a\\nb\"\n"
         "  expected: 3 bytes, \"a\\nc\""},
        {"the line feed itself", "a\n", "ab",
         "The texts differ from byte 1 on (line 1, column 2)\n"
         "  actual: 2 bytes, \"a\\n\"\n"
         "  expected: 2 bytes, \"ab\""},
        {"inside long texts, bytes that are not printable", before + "A\r\"\\" + after,
         before + "\xe9\t\x01" + after,
         "The texts differ from byte 151 on (line 2, column 51)\n"
         "  actual: 255 bytes, "
         "...\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyA\\r\\\"\\\\zzzzzzzzzzzzzzzzzzzzzzzzzzzz\"...\n"
         "  expected: 254 bytes, "
         "...\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\\xe9\\t\\x01zzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureOf(c.actual, c.expected), c.failure) << c.what;
}

TEST(SameText, KeepsTheFailureOfMegabyteTextsShort) {
    std::string actual(1 << 20, 'a');
    std::string expected = actual;
    // One byte in the middle, so both excerpts are cut on both sides.
    expected[actual.size() / 2] = 'b';
    const std::string failure = failureOf(actual, expected);
    // The message takes about 260 characters here, as each excerpt shows at most 64 bytes of its
    // text.
    EXPECT_LT(failure.size(), 400u) << failure;
    // Without a line feed the column is the offset plus one.
    EXPECT_NE(failure.find("from byte 524288 on (line 1, column 524289)"), std::string::npos)
        << failure;
}

} // namespace
