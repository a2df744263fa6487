// How a failing check shows a QString, a QByteArray or a QChar: as the text it holds, not as
// the bytes of the object, with what is not printable ASCII escaped as a C++ literal would
// spell it ("caf\xe9", "\r\n", "\u03a9"), so that a failure reads as text. And the same
// spelling for naming the row of a table in a failure (SCOPED_TRACE(printers::quoted(...))).
//
// Include it in every test file that compares those types: gtest finds PrintTo by the
// type's namespace, in the file where a check compares them.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>

namespace printers {

// One character of a text, as it stands between quotes.
inline std::string escaped(char32_t unit) {
    switch (unit) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        break;
    }
    if (unit >= 0x20 && unit < 0x7f)
        return std::string(1, char(unit));
    char code[16];
    if (unit <= 0xff)
        std::snprintf(code, sizeof code, "\\x%02x", unsigned(unit));
    else
        std::snprintf(code, sizeof code, "\\u%04x", unsigned(unit));
    return code;
}

// Each UTF-16 code unit on its own, as the tool's 8-bit conversion takes them.
inline std::string quoted(const QString &text) {
    std::string shown = "\"";
    for (const QChar unit : text)
        shown += escaped(unit.unicode());
    return shown + "\"";
}

inline std::string quoted(const std::string &bytes) {
    std::string shown = "\"";
    for (const char byte : bytes)
        shown += escaped(static_cast<unsigned char>(byte));
    return shown + "\"";
}

inline std::string quoted(const QByteArray &bytes) {
    return quoted(bytes.toStdString());
}

inline std::string quoted(const char *bytes) {
    return bytes == nullptr ? std::string("(none)") : quoted(std::string(bytes));
}

// The first characters of a long text, quoted, and how long it is in all: a row's
// name where rows differ only in what such a text holds and how long it is.
template <typename Text> std::string excerpt(const Text &text, std::size_t shown = 24) {
    if (std::size_t(text.size()) <= shown)
        return quoted(text);
    return quoted(Text(text).left(qsizetype(shown))) + "... (" + std::to_string(text.size()) +
           " in all)";
}

template <> inline std::string excerpt(const std::string &text, std::size_t shown) {
    if (text.size() <= shown)
        return quoted(text);
    return quoted(text.substr(0, shown)) + "... (" + std::to_string(text.size()) + " in all)";
}

// Words of a command line, each quoted, one space between them.
template <typename Words> std::string words(const Words &list) {
    std::string shown;
    for (const auto &word : list)
        shown += (shown.empty() ? "" : " ") + quoted(word);
    return shown.empty() ? std::string("(no words)") : shown;
}

} // namespace printers

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << printers::quoted(text);
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out) {
    *out << printers::quoted(bytes);
}

inline void PrintTo(QChar unit, std::ostream *out) {
    *out << "'" << printers::escaped(unit.unicode()) << "'";
}

inline void PrintTo(QLatin1Char unit, std::ostream *out) {
    PrintTo(QChar(unit), out);
}

QT_END_NAMESPACE
