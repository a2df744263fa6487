/*
 * Cuts a line into adjoining pieces that together cover it exactly, so appending them in order
 * gives the text back.
 */
#include "script/cmd_line.h"

namespace fenwyn {

QList<CmdPiece> cmdPieces(const QString &text) {
    QList<CmdPiece> pieces;
    bool quoted = false;
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text.at(at);
        const qsizetype closing =
            c == QLatin1Char('%') ? text.indexOf(QLatin1Char('%'), at + 1) : qsizetype(-1);
        // Moving past the closing '%' keeps it from opening another pair: %A%B%C% gives %A%, B and
        // %C%. A '"' between the two signs does not toggle the state.
        if (closing >= 0) {
            pieces.append(CmdPiece{at, closing + 1 - at, true, quoted});
            at = closing + 1;
            continue;
        }
        pieces.append(CmdPiece{at, 1, false, quoted});
        quoted = quotedAfter(quoted, c);
        ++at;
    }
    return pieces;
}

QStringView referenceName(const QString &text, const CmdPiece &reference) {
    return QStringView(text).mid(reference.at + 1, reference.size - 2);
}

bool isReferenceTo(const QString &text, const CmdPiece &piece, QStringView variable) {
    return piece.isReference &&
           referenceName(text, piece).compare(variable, Qt::CaseInsensitive) == 0;
}

} // namespace fenwyn
