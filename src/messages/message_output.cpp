#include "messages/message_output.h"

#include <QtGlobal>

#include <cstring>

namespace fenwyn {

void appendItem(QString &line, const char *byteString) {
    if (byteString != nullptr)
        line += QString::fromLatin1(byteString);
    line += QLatin1Char(' ');
}

void appendItem(QString &line, const UnquotedText &unquoted) {
    line += unquoted.text;
    line += QLatin1Char(' ');
}

void appendItem(QString &line, const QString &string) {
    line += QLatin1Char('"');
    line += string;
    line += QLatin1Char('"');
    line += QLatin1Char(' ');
}

void appendItem(QString &line, qint64 number) {
    line += QString::number(number);
    line += QLatin1Char(' ');
}

namespace {

bool isContinuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Length of the sequence a lead byte opens, or 0 when the byte cannot lead one.
int sequenceLength(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    return 0;
}

void appendCodePoint(QByteArray &out, char32_t codePoint, int length) {
    static const char32_t smallestForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates, U+FFFE and U+FFFF are invalid too, but as three-byte forms they give one
    // '?' either way, like every character that 8 bits cannot hold.
    const bool invalid = codePoint < smallestForLength[length] || codePoint > 0x10FFFF;
    if (!invalid && codePoint <= 0xFF)
        out.append(static_cast<char>(codePoint));
    else if (invalid || codePoint <= 0xFFFF)
        out.append('?'); // a character 8 bits cannot hold, or a sequence that is none
    else
        out.append("??"); // two UTF-16 code units, one mark each
}

} // namespace

QByteArray utf8ArgumentToEightBit(const char *argument) {
    QByteArray out;
    if (argument == nullptr)
        return out;
    const auto *bytes = reinterpret_cast<const unsigned char *>(argument);
    const size_t size = std::strlen(argument);
    size_t i = (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.append(static_cast<char>(lead));
            ++i;
            continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0) {
            out.append('?');
            ++i;
            continue;
        }
        char32_t codePoint = lead & (0x7F >> length);
        int taken = 1;
        while (taken < length && i + taken < size && isContinuation(bytes[i + taken])) {
            codePoint = (codePoint << 6) | (bytes[i + taken] & 0x3F);
            ++taken;
        }
        if (taken == length) {
            appendCodePoint(out, codePoint, length);
            i += length;
        } else {
            // Cut short by the end or broken by a byte that cannot continue it: the lead
            // and each continuation byte it took give one '?' (taken on their own, the
            // continuation bytes would be strays, one '?' each, all the same).
            out.append(QByteArray(taken, '?'));
            i += taken;
        }
    }
    return out;
}

QByteArray formatMessage(const char *format, std::initializer_list<const char *> arguments) {
    QByteArray line;
    auto nextArgument = arguments.begin();
    for (const char *at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            if (nextArgument != arguments.end())
                line += utf8ArgumentToEightBit(*nextArgument++);
            ++at;
        } else {
            line += *at;
        }
    }
    return line;
}

void writeMessage(MessageLevel level, const QByteArray &line) {
    writeLine(StandardStream::Error, line);
    if (level == MessageLevel::Fatal)
        std::exit(kExitEndedByMessage);
    if (level == MessageLevel::Warning && qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"))
        std::exit(kExitEndedByMessage);
}

} // namespace fenwyn
