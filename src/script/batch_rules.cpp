#include "script/batch_rules.h"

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
// another quote state than it starts in; a null character when it does neither.
QChar whatValueBares(const QString &value, bool quoted) {
    const bool startedQuoted = quoted;
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && kSpecials.contains(c))
            return c;
    }
    return quoted == startedQuoted ? QChar() : QLatin1Char('"');
}

// Whether the '%' at `opening` and the one at `closing` enclose the name `variable`.
bool isReferenceTo(const QString &text, qsizetype opening, qsizetype closing,
                   QLatin1String variable) {
    return QStringView(text)
               .mid(opening + 1, closing - opening - 1)
               .compare(variable, Qt::CaseInsensitive) == 0;
}

bool isReferenceTo(const QString &text, qsizetype opening, qsizetype closing,
                   const QString &variable) {
    return QStringView(text)
               .mid(opening + 1, closing - opening - 1)
               .compare(variable, Qt::CaseInsensitive) == 0;
}

const VariableValue *referencedValue(const QString &text, qsizetype opening, qsizetype closing,
                                     std::initializer_list<VariableValue> values) {
    for (const VariableValue &value : values) {
        if (isReferenceTo(text, opening, closing, value.variable))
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
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && kSpecials.contains(c))
            escaped += QLatin1Char('^');
        escaped += c;
    }
    return escaped;
}

qsizetype strayPercentSign(const QString &text) {
    qsizetype opening = 0;
    while ((opening = text.indexOf(QLatin1Char('%'), opening)) >= 0) {
        const qsizetype closing = text.indexOf(QLatin1Char('%'), opening + 1);
        if (closing < 0 ||
            !isVariableName(QStringView(text).mid(opening + 1, closing - opening - 1)))
            return opening;
        opening = closing + 1;
    }
    return kNowhere;
}

Reference dynamicVariableReference(const QString &text) {
    static const char *const kDynamicNames[] = {
        "CD",   "__CD__", "__APPDIR__", "CMDCMDLINE", "CMDEXTVERSION",
        "DATE", "TIME",   "RANDOM",     "ERRORLEVEL", "HIGHESTNUMANODENUMBER"};
    for (qsizetype opening = 0; (opening = text.indexOf(QLatin1Char('%'), opening)) >= 0;) {
        const qsizetype closing = text.indexOf(QLatin1Char('%'), opening + 1);
        if (closing < 0)
            break;
        for (const char *name : kDynamicNames) {
            if (isReferenceTo(text, opening, closing, QLatin1String(name)))
                return Reference{opening, closing + 1 - opening};
        }
        opening = closing + 1;
    }
    return Reference();
}

qsizetype codePageHazard(const QString &text) {
    bool quoted = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!isHighByte(c))
            continue;
        if (at + 1 == text.size())
            return at;
        const QChar next = text.at(at + 1);
        if (next == QLatin1Char('"') || next == QLatin1Char('%') ||
            (!quoted && kSpecials.contains(next)))
            return at;
    }
    return kNowhere;
}

ReferenceHazard referenceHazard(const QString &text, const QString &variable,
                                const QString &value) {
    bool quoted = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('%')) {
            const qsizetype closing = text.indexOf(QLatin1Char('%'), at + 1);
            if (closing < 0)
                break;
            if (isReferenceTo(text, at, closing, variable)) {
                const QChar bared = whatValueBares(value, quoted);
                if (!bared.isNull())
                    return ReferenceHazard{at, closing + 1 - at, bared};
            }
            at = closing;
        }
    }
    return ReferenceHazard();
}

QString withValuesOf(const QString &text, std::initializer_list<VariableValue> values) {
    QString expanded;
    qsizetype copied = 0;
    for (qsizetype opening = 0; (opening = text.indexOf(QLatin1Char('%'), opening)) >= 0;) {
        const qsizetype closing = text.indexOf(QLatin1Char('%'), opening + 1);
        if (closing < 0)
            break;
        if (const VariableValue *value = referencedValue(text, opening, closing, values)) {
            expanded += text.mid(copied, opening - copied) + value->value;
            copied = closing + 1;
        }
        opening = closing + 1;
    }
    return expanded + text.mid(copied);
}

} // namespace fenwyn
