// Every line the user sees goes through here: composed from items or from a
// printf-style format, turned into 8-bit text and written to standard error.
#pragma once

#include "text/eight_bit.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <initializer_list>

namespace fenwyn {

enum class MessageLevel { Debug, Warning, Fatal };

// Item renderings of a composed line; each item is followed by one space.
void appendItem(QString &line, const char *byteString);
void appendItem(QString &line, const QString &string);
void appendItem(QString &line, qint64 number);

template <typename... Items> QString composeItems(const Items &...items) {
    QString line;
    (appendItem(line, items), ...);
    return line;
}

// Reads a "%s" argument as UTF-8 the tool's own way and gives the bytes that stand in the line.
QByteArray utf8ArgumentToEightBit(const char *argument);

// Copies the format byte for byte and puts the arguments, in order, in place of each "%s".
QByteArray formatMessage(const char *format, std::initializer_list<const char *> arguments);

// Writes the line and its newline, flushes, and ends the process for Fatal and for
// Warning while QT_FATAL_WARNINGS is in the environment.
void writeMessage(MessageLevel level, const QByteArray &line);

template <typename... Items> void debugLine(const Items &...items) {
    writeMessage(MessageLevel::Debug, toEightBit(composeItems(items...)));
}

template <typename... Items> void warningLine(const Items &...items) {
    writeMessage(MessageLevel::Warning, toEightBit(composeItems(items...)));
}

template <typename... Arguments> void printWarning(const char *format, Arguments... arguments) {
    writeMessage(MessageLevel::Warning,
                 formatMessage(format, {static_cast<const char *>(arguments)...}));
}

template <typename... Arguments>
[[noreturn]] void printFatal(const char *format, Arguments... arguments) {
    writeMessage(MessageLevel::Fatal,
                 formatMessage(format, {static_cast<const char *>(arguments)...}));
    std::exit(1); // writeMessage has ended the process already; this tells the compiler
}

} // namespace fenwyn
