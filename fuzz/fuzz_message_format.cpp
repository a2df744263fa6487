// Formats arbitrary bytes as a "%s" argument and checks the line that results.
#include "messages/message_output.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool property) {
    if (!property)
        std::abort();
}

// A byte of 0x80 or more in the line can only come from a well-formed two-byte
// sequence for U+0080 to U+00FF in the argument.
qsizetype latin1Sequences(const QByteArray &argument) {
    qsizetype count = 0;
    for (qsizetype i = 0; i + 1 < argument.size(); ++i) {
        const auto lead = static_cast<unsigned char>(argument.at(i));
        const auto next = static_cast<unsigned char>(argument.at(i + 1));
        if ((lead == 0xC2 || lead == 0xC3) && next >= 0x80 && next <= 0xBF) {
            ++count;
            ++i;
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The argument is NUL-terminated text, as the tool passes it.
    const auto *bytes = reinterpret_cast<const char *>(data);
    const QByteArray argument(bytes, qsizetype(strnlen(bytes, size)));
    const QByteArray line = fenwyn::formatMessage("Unknown option:%s", {argument.constData()});
    const QByteArray prefix("Unknown option:");
    check(line.startsWith(prefix));
    const QByteArray inserted = line.mid(prefix.size());
    check(inserted == fenwyn::utf8ArgumentToEightBit(argument.constData()));
    check(inserted.size() <= argument.size());
    check(!inserted.contains('\0'));

    qsizetype highBytes = 0;
    for (const char byte : inserted)
        highBytes += static_cast<unsigned char>(byte) >= 0x80;
    const bool hasBom = argument.startsWith("\xEF\xBB\xBF");
    check(highBytes == latin1Sequences(hasBom ? argument.mid(3) : argument));

    // Well-formed UTF-8 reads exactly as Qt decodes it, before the 8-bit conversion.
    const QString decoded = QString::fromUtf8(argument);
    if (!hasBom && decoded.toUtf8() == argument)
        check(inserted == fenwyn::toEightBit(decoded));

    // The 8-bit conversion keeps one byte per UTF-16 code unit.
    check(fenwyn::toEightBit(decoded).size() == decoded.size());
    return 0;
}
