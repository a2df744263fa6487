// A document of 8-bit bytes as UTF-16 or UTF-32 without a byte-order mark would hold
// it: the shape a reader that guesses encodings takes for something it is not.
#pragma once

#include <QByteArray>

// Each byte of `text` as a code unit of `unitSize` bytes, in the byte order given.
inline QByteArray inCodeUnits(const QByteArray &text, int unitSize, bool bigEndian) {
    QByteArray units;
    for (const char c : text) {
        QByteArray unit(unitSize, '\0');
        unit[bigEndian ? unitSize - 1 : 0] = c;
        units += unit;
    }
    return units;
}
