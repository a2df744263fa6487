// The three settings of an SDK, and the batch script that applies them.
#pragma once

#include "discovery/sdk_catalog.h"

#include <QByteArray>
#include <QString>

namespace fenwyn {

struct SdkSettings {
    QString pathSetting;    // "PATH=" and the path list
    QString includeSetting; // "INCLUDE=" and the include list
    QString librarySetting; // "LIB=" and the library list
};

SdkSettings settingsOf(const SdkEntry &entry);

// A CR or LF would end a batch line early and start a command of its own.
bool fitsOnBatchLine(const QString &text);

// Puts cmd's escape '^' before each of ^ & | < > so that they stay text.
QString escapeForBatch(const QString &text);

// The five lines, each ended by one LF, as the bytes that go into the file.
QByteArray composeScript(const QString &sdkName, const SdkSettings &settings);

enum class ScriptResult { Written, OpenFailed, WriteFailed };

// Creates or empties the file and writes the script in one write.
ScriptResult writeScript(const QString &fileName, const QString &sdkName,
                         const SdkSettings &settings);

} // namespace fenwyn
