#include "app/environment_script.h"

#include "app/batch_rules.h"
#include "messages/message_output.h"

namespace fenwyn {

SdkSettings settingsOf(const SdkEntry &entry) {
    return SdkSettings{QLatin1String("PATH=") + entry.pathList,
                       QLatin1String("INCLUDE=") + entry.includeList,
                       QLatin1String("LIB=") + entry.libraryList};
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

namespace {

// The list after "NAME=".
QString valueOf(const QString &setting) {
    return setting.mid(setting.indexOf(QLatin1Char('=')) + 1);
}

} // namespace

bool cmdRunsItAsWritten(const QString &sdkName, const SdkSettings &settings) {
    for (const QString *text :
         {&sdkName, &settings.pathSetting, &settings.includeSetting, &settings.librarySetting}) {
        if (!fitsOnBatchLine(*text) || !hasOnlyVariableReferences(*text) ||
            !readsAlikeInEveryCodePage(*text))
            return false;
    }
    // The include and library lines run after PATH is set, the library line after INCLUDE,
    // which holds the new PATH where the include list refers to it.
    const QString path = QStringLiteral("PATH");
    const QString include = QStringLiteral("INCLUDE");
    const QString pathValue = valueOf(settings.pathSetting);
    const QString includeValue = withValueOf(valueOf(settings.includeSetting), path, pathValue);
    if (!takesValueInPlace(settings.includeSetting, path, pathValue) ||
        !takesValueInPlace(settings.librarySetting, path, pathValue) ||
        !takesValueInPlace(settings.librarySetting, include, includeValue))
        return false;
    for (const QByteArray &line : composeScript(sdkName, settings).split('\n')) {
        if (line.size() > kLongestBatchLine)
            return false;
    }
    return true;
}

ScriptResult writeScript(const QString &fileName, const QString &sdkName,
                         const SdkSettings &settings) {
    return replaceFileContents(fileName, composeScript(sdkName, settings));
}

} // namespace fenwyn
