/*
 * Converts unit by unit, so byte and character indexes agree and a surrogate pair gives two '?'.
 */
#include "text/eight_bit.h"

namespace fenwyn {

QByteArray toEightBit(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        bytes.append(code <= 0xFF ? static_cast<char>(code) : '?');
    }
    return bytes;
}

} // namespace fenwyn
