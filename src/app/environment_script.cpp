#include "app/environment_script.h"

#include "messages/message_output.h"

#include <QFile>

namespace fenwyn {

SdkSettings settingsOf(const SdkEntry &entry) {
    return SdkSettings{QLatin1String("PATH=") + entry.pathList,
                       QLatin1String("INCLUDE=") + entry.includeList,
                       QLatin1String("LIB=") + entry.libraryList};
}

bool fitsOnBatchLine(const QString &text) {
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

QString escapeForBatch(const QString &text) {
    static const QLatin1String specials("^&|<>");
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (specials.contains(c))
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
    QFile script(fileName);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return ScriptResult::OpenFailed;
    const QByteArray bytes = composeScript(sdkName, settings);
    bool written = script.write(bytes) == bytes.size();
    written = script.flush() && written;
    script.close();
    written = written && script.error() == QFileDevice::NoError;
    return written ? ScriptResult::Written : ScriptResult::WriteFailed;
}

} // namespace fenwyn
