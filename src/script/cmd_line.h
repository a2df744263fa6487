// A line of a batch file as cmd reads it, in the two steps the script's rules depend on:
// first every %NAME% is put in its place, pairing the '%' signs left to right, and only
// then are quotes and carets looked at, each '"' opening or closing a quoted stretch.
// Every rule of what cmd would read otherwise (batch_rules.h) is written over these two.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace fenwyn {

// One piece of a line: a character, or a pair of '%' with what lies between them, which
// cmd replaces as a whole before it looks at quotes. A '%' without a second one after it
// is a character of its own.
struct CmdPiece {
    qsizetype at = 0;         // its first character in the text
    qsizetype size = 1;       // 1 for a character; a reference with both '%'
    bool isReference = false; // a pair of '%'
    bool quoted = false;      // whether a quoted stretch is open where it stands
};

// The one quote step: the quote state after `c`, read in state `quoted`.
inline bool quotedAfter(bool quoted, QChar c) {
    return c == QLatin1Char('"') ? !quoted : quoted;
}

// The pieces of `text`, left to right, each with the quote state where it stands. A
// reference leaves the state as it found it: its value comes in its place only after the
// pairing, and it is the rules that ask what the value does to the quotes.
QList<CmdPiece> cmdPieces(const QString &text);

// What lies between a reference's two '%'.
QStringView referenceName(const QString &text, const CmdPiece &reference);

// Whether a piece is a reference to `variable`, compared as cmd compares names: in any
// letter case.
bool isReferenceTo(const QString &text, const CmdPiece &piece, QStringView variable);

} // namespace fenwyn
