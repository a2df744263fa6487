// What cmd.exe may read otherwise than a script line writes it, as far as the
// environment script depends on it: where a line ends, how it escapes, and the rules,
// each written over the one reading of a line in cmd_line.h.
#pragma once

#include <QString>

#include <initializer_list>

namespace fenwyn {

// The longest line cmd takes, in characters. A byte is at most one character in every
// code page, so a line of no more bytes than this is whole in any of them.
constexpr int kLongestBatchLine = 8191;

// Where a text breaks a rule below: the index of the character, or kNowhere.
constexpr qsizetype kNowhere = -1;

// cmd ends a batch line at a CR or LF, and at a Ctrl-Z (0x1A) too: any of them would let
// the rest of the text stand as a command of its own. The first of them.
qsizetype lineEndInside(const QString &text);

// Puts cmd's escape '^' before each of ^ & | < > outside double quotes, so that they stay
// text. Inside a quoted stretch cmd takes them as they are and would keep a '^' in the
// value. Every '"' switches between outside and inside; the text starts outside, as
// each script line does (nothing before it on the line holds a quote).
QString escapeForBatch(const QString &text);

// cmd replaces every %...% before it looks at quotes or carets: %0, %~dp0, %*, %%,
// %X:~0,1% and a name holding a quote or a special would take away or bring in text that
// decides what is quoted. Each '%', read left to right as cmd reads them, must open or
// close a reference %NAME% whose name is ASCII letters, digits and '_' and does not start
// with a digit: all cmd does then is put that variable's value in its place. The first
// '%' that does not (the opening one of a pair whose name is not such a name).
qsizetype strayPercentSign(const QString &text);

// A reference %NAME% in a text: its opening '%' and its size, both '%' included.
struct Reference {
    qsizetype at = kNowhere;
    qsizetype size = 0;
};

// cmd makes up the values of a few names itself when a line runs, where no variable of
// that name is set: where it stands (%CD%), the date and time, a random number, the last
// exit status, its own command line and the like. Nobody sets them, and a directory
// named R&D would bring an unquoted '&' into the line. The first reference to one of
// them, in any letter case. For text whose every '%' is part of a reference.
Reference dynamicVariableReference(const QString &text);

// The script's code page is cmd's, not known when it is written. In a double-byte one
// (932, 936, 949, 950) a byte 0x80-0xFF may be the first half of a character that takes
// the next byte as its second, and Wine's cmd takes whatever byte comes next, the line
// end included. The first such byte that stands before a '"', a '%' or the line end, or,
// outside double quotes, before one of ^ & | < > (where the escape '^' would follow it).
// Inside quotes those are text whether or not they become half of a character.
qsizetype codePageHazard(const QString &text);

// A reference whose value, put in its place, would change what cmd reads after it.
struct ReferenceHazard {
    qsizetype at = kNowhere; // its opening '%'
    qsizetype size = 0;      // both '%' included
    QChar bared;             // the special it would leave outside quotes, or '"' when it
                             // would move where a quoted stretch ends
};

// A line that refers to a variable an earlier line has set gets that value, as it was
// written, in the reference's place before cmd looks at quotes and carets. Each
// reference to `variable` (in any letter case, as cmd compares names) in `text` must take
// `value` there without baring a quoted ^ & | < > or moving a quote boundary: read from
// the quote state at the reference, the value keeps each of them inside quotes and ends
// in the state it started in. The first that does not. For text that has only variable
// references.
ReferenceHazard referenceHazard(const QString &text, const QString &variable, const QString &value);

// A variable and the value cmd has for it when a line runs.
struct VariableValue {
    QString variable;
    QString value;
};

// The text as cmd holds it once it has put each value in the place of each reference to
// its variable, in one pass from left to right: what a line sets, for a later line that
// refers to it in turn, and the line cmd reads. For text that has only variable
// references.
QString withValuesOf(const QString &text, std::initializer_list<VariableValue> values);

} // namespace fenwyn
