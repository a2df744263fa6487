// Comparing texts that may be megabytes long: a failure says how long each is and where
// they first differ (byte, line and column), with a few bytes around that place, never
// the texts whole.
//
//     EXPECT_SAME_TEXT(result.standardError, onStandardError(expected));
//
// and excerpt(text) for a text a message names, so that a failing case stays readable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace long_text {

// How many bytes a failure shows on each side of the first difference.
constexpr std::size_t kContext = 32;

// The bytes [from, to) of `text` as a C string literal spells them.
inline std::string quoted(const std::string &text, std::size_t from, std::size_t to) {
    std::string shown = "\"";
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += char(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += char(byte);
        }
    }
    return shown + "\"";
}

// The bytes of `text` around `at`, quoted, with "..." where it goes on beyond them.
inline std::string excerpt(const std::string &text, std::size_t at = 0) {
    const std::size_t from = std::min(text.size(), at > kContext ? at - kContext : 0);
    const std::size_t to = std::min(text.size(), at + kContext);
    return (from > 0 ? "..." : "") + quoted(text, from, to) + (to < text.size() ? "..." : "");
}

inline std::string describe(const std::string &text, std::size_t at) {
    return std::to_string(text.size()) + " bytes, " + excerpt(text, at);
}

// For EXPECT_PRED_FORMAT2: equal texts pass; others fail naming the first byte that
// differs (or where the shorter one ends), counted from 0, and its line and column,
// counted from 1.
inline testing::AssertionResult sameText(const char *actualExpression,
                                         const char *expectedExpression, const std::string &actual,
                                         const std::string &expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    const std::size_t common = std::min(actual.size(), expected.size());
    const std::size_t at = std::size_t(
        std::mismatch(actual.begin(), actual.begin() + std::ptrdiff_t(common), expected.begin())
            .first -
        actual.begin());
    const std::size_t line =
        1 + std::size_t(std::count(actual.begin(), actual.begin() + std::ptrdiff_t(at), '\n'));
    const std::size_t lineStart = at == 0 ? std::string::npos : actual.rfind('\n', at - 1);
    const std::size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
    return testing::AssertionFailure()
           << "The texts differ from byte " << at << " on (line " << line << ", column " << column
           << ")\n  " << actualExpression << ": " << describe(actual, at) << "\n  "
           << expectedExpression << ": " << describe(expected, at);
}

} // namespace long_text

#define EXPECT_SAME_TEXT(actual, expected)                                                         \
    EXPECT_PRED_FORMAT2(::long_text::sameText, actual, expected)
#define ASSERT_SAME_TEXT(actual, expected)                                                         \
    ASSERT_PRED_FORMAT2(::long_text::sameText, actual, expected)
