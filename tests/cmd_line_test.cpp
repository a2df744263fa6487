/*
 * Runs tables of batch text through cmdPieces and checks both how the text is cut and which
 * variable a piece refers to. The first test flattens the pieces into one string with described,
 * so a whole cut is compared at once. The second asks isReferenceTo about the first piece only.
 */
#include "script/cmd_line.h"

#include <gtest/gtest.h>

#include <string>

using namespace fenwyn;

namespace {

// The pieces as one line of text, so that a failure reads: each piece after '-' where it
// stands outside quotes and 'q' inside them, a reference in [].
std::string described(const QString &text, const QList<CmdPiece> &pieces) {
    std::string out;
    for (const CmdPiece &piece : pieces) {
        // Pieces hold positions, not text, so `text` must be the string they were cut from.
        const std::string shown = text.mid(piece.at, piece.size).toStdString();
        out += piece.quoted ? "q" : "-";
        out += piece.isReference ? "[" + shown + "]" : shown;
        // The space follows the last piece too, so expected strings end in one; no pieces give an
        // empty string.
        out += ' ';
    }
    return out;
}

TEST(CmdPieces, PairsPercentSignsLeftToRightAndTracksQuotes) {
    struct Case {
        const char *name;
        const char *text;
        const char *pieces; // each: '-' or 'q' for the quote state, then the piece
    } cases[] = {
        {"empty", "", ""},
        {"plain text", "a;b", "-a -; -b "},
        {"one reference", "x%PATH%y", "-x -[%PATH%] -y "},
        {"a lone sign is a character", "50%", "-5 -0 -% "},
        {"a sign after a reference has no partner", "%A%%", "-[%A%] -% "},
        {"two signs next to each other", "%%", "-[%%] "},
        {"the middle of three pairs with the first", "%A%B%", "-[%A%] -B -% "},
        {"quotes open and close", "a\"b\"c", "-a -\" qb q\" -c "},
        {"a quote inside a reference is its name", "%a\"b%\"", "-[%a\"b%] -\" "},
        {"a reference inside quotes", "\"%P%&\"", "-\" q[%P%] q& q\" "},
        {"a quote left open", "\"a", "-\" qa "},
    };
    // In "%A%B%" the signs stand at 0, 2 and 4: the first two make the reference, and B and the
    // last sign stay single characters. A quote's own piece shows the state before it, so an
    // opening one reads '-' and a closing one 'q'.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(described(text, cmdPieces(text)), c.pieces);
    }
}

TEST(IsReferenceTo, ComparesTheNameInAnyLetterCase) {
    struct Case {
        const char *name;
        const char *text;
        bool isReference; // of the first piece, to PATH
    } cases[] = {
        {"the same letters", "%PATH%", true}, {"small letters", "%path%", true},
        {"mixed letters", "%Path%", true},    {"a longer name", "%PATHS%", false},
        {"a shorter name", "%PAT%", false},   {"no reference at all", "PATH", false},
        {"a lone sign", "%PATH", false},      {"an empty name", "%%PATH%", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.text);
        const QList<CmdPiece> pieces = cmdPieces(text);
        // front() needs a piece to return, hence an assertion that ends the test here.
        ASSERT_FALSE(pieces.isEmpty());
        EXPECT_EQ(isReferenceTo(text, pieces.front(), u"PATH"), c.isReference);
    }
}

} // namespace
