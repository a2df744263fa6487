// How the tool's text becomes bytes, for the lines a user sees and for the script alike.
#pragma once

#include <QByteArray>
#include <QString>

namespace fenwyn {

// The only way text becomes bytes: ISO 8859-1, '?' for every UTF-16 code unit above 0xFF.
QByteArray toEightBit(const QString &text);

} // namespace fenwyn
