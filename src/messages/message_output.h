// Every line the user sees goes through here: composed from items or from a
// printf-style format, turned into 8-bit text and written to standard error.
#pragma once

#include "host/standard_streams.h"
#include "messages/exit_status.h"
#include "text/eight_bit.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <initializer_list>

namespace fenwyn {

enum class MessageLevel { Debug, Warning, Fatal };

// Text shown as it is, without the quotes of a string item.
struct UnquotedText {
    QString text;
};

// Item renderings of a composed line; each item is followed by one space. A byte string
// shows each byte as the character of the same value.
void appendItem(QString &line, const char *byteString);
void appendItem(QString &line, const UnquotedText &unquoted);
void appendItem(QString &line, const QString &string);
void appendItem(QString &line, qint64 number);

template <typename... Items> QString composeItems(const Items &...items) {
    QString line;
    (appendItem(line, items), ...);
    return line;
}

// Reads a "%s" argument as UTF-8 the tool's own way and gives the bytes that stand in the line.
QByteArray utf8ArgumentToEightBit(const char *argument);

// An argument of a formatted line: 8-bit text that the line reads as UTF-8
// (utf8ArgumentToEightBit), up to its first NUL byte.
struct Utf8Argument {
    QByteArray bytes;
};

// Copies the format byte for byte and puts the arguments, in order, in place of each "%s".
QByteArray formatMessage(const char *format, std::initializer_list<const char *> arguments);

// Writes the line and its line end to standard error in one write, and ends the process
// with kExitEndedByMessage for Fatal and for Warning while QT_FATAL_WARNINGS is in the
// environment.
void writeMessage(MessageLevel level, const QByteArray &line);

// A line the user asked for on standard output (the version, the usage text after
// --help), composed as a Debug line is.
template <typename... Items> void outputLine(const Items &...items) {
    writeLine(StandardStream::Output, toEightBit(composeItems(items...)));
}

template <typename... Items> void debugLine(const Items &...items) {
    writeMessage(MessageLevel::Debug, toEightBit(composeItems(items...)));
}

template <typename... Items> void warningLine(const Items &...items) {
    writeMessage(MessageLevel::Warning, toEightBit(composeItems(items...)));
}

template <typename... Arguments>
void printWarning(const char *format, const Arguments &...arguments) {
    writeMessage(MessageLevel::Warning,
                 formatMessage(format, {Utf8Argument(arguments).bytes.constData()...}));
}

template <typename... Arguments>
[[noreturn]] void printFatal(const char *format, const Arguments &...arguments) {
    writeMessage(MessageLevel::Fatal,
                 formatMessage(format, {Utf8Argument(arguments).bytes.constData()...}));
    std::exit(kExitEndedByMessage); // writeMessage has ended the process already
}

} // namespace fenwyn
