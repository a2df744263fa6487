#include "app/environment_script.h"

#include "messages/message_output.h"

namespace fenwyn {

namespace {

constexpr char16_t kControlZ = 0x1A;

} // namespace

SdkSettings settingsOf(const SdkEntry &entry) {
    return SdkSettings{QLatin1String("PATH=") + entry.pathList,
                       QLatin1String("INCLUDE=") + entry.includeList,
                       QLatin1String("LIB=") + entry.libraryList};
}

bool fitsOnBatchLine(const QString &text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kControlZ)
            return false;
    }
    return true;
}

QString escapeForBatch(const QString &text) {
    static const QLatin1String specials("^&|<>");
    QString escaped;
    escaped.reserve(text.size());
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && specials.contains(c))
            escaped += QLatin1Char('^');
        escaped += c;
    }
    return escaped;
}

QByteArray composeScript(const QString &sdkName, const SdkSettings &settings) {
    const QString lines[] = {
        QStringLiteral("@echo off"),
        QLatin1String("echo Environment Selection:") + escapeForBatch(sdkName),
        QLatin1String("set ") + escapeForBatch(settings.pathSetting),
        QLatin1String("set ") + escapeForBatch(settings.includeSetting),
        QLatin1String("set ") + escapeForBatch(settings.librarySetting),
    };
    QString script;
    for (const QString &line : lines)
        script += line + QLatin1Char('\n');
    return toEightBit(script);
}

ScriptResult writeScript(const QString &fileName, const QString &sdkName,
                         const SdkSettings &settings) {
    return saveScriptFile(fileName, composeScript(sdkName, settings));
}

} // namespace fenwyn
