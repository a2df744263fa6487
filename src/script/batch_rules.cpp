/*
 * Checks and rewrites script text by walking the pieces cmdPieces cuts it into, except
 * lineEndInside, which scans raw characters. The checks give the leftmost offence as an index into
 * the text, or kNowhere; escapeForBatch and withValuesOf build a new string and leave their input
 * alone. No state is kept between calls. strayPercentSign belongs before the functions that look
 * at references, since they take each pair of '%' for a variable without checking its name.
 */
#include "script/batch_rules.h"

#include "script/cmd_line.h"

#include <QStringView>

namespace fenwyn {

namespace {

constexpr char16_t kControlZ = 0x1A;
const QLatin1String kSpecials("^&|<>");

bool isNameStart(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
}

bool isVariableName(QStringView name) {
    if (name.isEmpty() || !isNameStart(name.front()))
        return false;
    for (const QChar c : name) {
        if (!isNameStart(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

// A character the 8-bit conversion writes as one byte 0x80-0xFF.
bool isHighByte(QChar c) {
    return c.unicode() >= 0x80 && c.unicode() <= 0xFF;
}

// The special that `value` would leave outside quotes, or '"' when it would end in
// another quote state than it starts in; a null character when it does neither. A value
// is not paired again: cmd puts it in after the pairing.
QChar whatValueBares(const QString &value, bool quoted) {
    const bool startedQuoted = quoted;
    for (const QChar c : value) {
        // Tested before the state moves on, which is harmless because '"' is not a special. For
        // the value "C:\A&B" with its own quotes, read from inside quotes, the first '"' closes
        // the stretch and the '&' is returned.
        if (!quoted && kSpecials.contains(c))
            return c;
        quoted = quotedAfter(quoted, c);
    }
    return quoted == startedQuoted ? QChar() : QLatin1Char('"');
}

const VariableValue *referencedValue(const QString &text, const CmdPiece &piece,
                                     std::initializer_list<VariableValue> values) {
    // The first entry wins if a variable is listed twice. The pointer leads into the caller's list
    // and is valid only as long as that list.
    for (const VariableValue &value : values) {
        if (isReferenceTo(text, piece, value.variable))
            return &value;
    }
    return nullptr;
}

} // namespace

qsizetype lineEndInside(const QString &text) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kControlZ)
            return at;
    }
    return kNowhere;
}

QString escapeForBatch(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const CmdPiece &piece : cmdPieces(text)) {
        // A reference is copied whole, since a '^' inside it would change the name. A '^' in the
        // text is escaped as well: a^&b becomes a^^^&b.
        if (!piece.isReference && !piece.quoted && kSpecials.contains(text.at(piece.at)))
            escaped += QLatin1Char('^');
        escaped.append(text.constData() + piece.at, piece.size);
    }
    return escaped;
}

qsizetype strayPercentSign(const QString &text) {
    for (const CmdPiece &piece : cmdPieces(text)) {
        // An unpaired '%' arrives as a piece of one character, so 50% gives 2. The pair %% has an
        // empty name, which isVariableName refuses.
        if (piece.isReference ? !isVariableName(referenceName(text, piece))
                              : text.at(piece.at) == QLatin1Char('%'))
            return piece.at;
    }
    return kNowhere;
}

Reference dynamicVariableReference(const QString &text) {
    static const QString kDynamicNames[] = {QStringLiteral("CD"),
                                            QStringLiteral("__CD__"),
                                            QStringLiteral("__APPDIR__"),
                                            QStringLiteral("CMDCMDLINE"),
                                            QStringLiteral("CMDEXTVERSION"),
                                            QStringLiteral("DATE"),
                                            QStringLiteral("TIME"),
                                            QStringLiteral("RANDOM"),
                                            QStringLiteral("ERRORLEVEL"),
                                            QStringLiteral("HIGHESTNUMANODENUMBER")};
    // Pieces are the outer loop so that the leftmost reference is found, whatever the order of the
    // names.
    for (const CmdPiece &piece : cmdPieces(text)) {
        for (const QString &name : kDynamicNames) {
            if (isReferenceTo(text, piece, name))
                return Reference{piece.at, piece.size};
        }
    }
    return Reference();
}

qsizetype codePageHazard(const QString &text) {
    for (const CmdPiece &piece : cmdPieces(text)) {
        const qsizetype at = piece.at;
        if (piece.isReference || !isHighByte(text.at(at)))
            continue;
        if (at + 1 == text.size())
            return at;
        const QChar next = text.at(at + 1);
        // The high byte is no quote itself, so its own quote state also holds for the character
        // after it. A '%' counts even when quoted, as it may open a reference.
        if (next == QLatin1Char('"') || next == QLatin1Char('%') ||
            (!piece.quoted && kSpecials.contains(next)))
            return at;
    }
    return kNowhere;
}

ReferenceHazard referenceHazard(const QString &text, const QString &variable,
                                const QString &value) {
    for (const CmdPiece &piece : cmdPieces(text)) {
        if (!isReferenceTo(text, piece, variable))
            continue;
        // Each reference is judged from its own quote state, so one value can pass at one place
        // and fail at another.
        const QChar bared = whatValueBares(value, piece.quoted);
        if (!bared.isNull())
            return ReferenceHazard{piece.at, piece.size, bared};
    }
    return ReferenceHazard();
}

QString withValuesOf(const QString &text, std::initializer_list<VariableValue> values) {
    QString expanded;
    for (const CmdPiece &piece : cmdPieces(text)) {
        const VariableValue *value = referencedValue(text, piece, values);
        // Null means the variable is not listed and the reference stays as written; a listed
        // variable with an empty value makes it vanish.
        if (value != nullptr)
            expanded += value->value;
        else
            expanded.append(text.constData() + piece.at, piece.size);
    }
    return expanded;
}

} // namespace fenwyn
