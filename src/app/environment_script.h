// The three settings of an SDK, and the batch script that applies them.
#pragma once

#include "app/script_file.h"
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

// cmd ends a batch line at a CR or LF, and at a Ctrl-Z (0x1A) too: any of them would let
// the rest of the text stand as a command of its own.
bool fitsOnBatchLine(const QString &text);

// Puts cmd's escape '^' before each of ^ & | < > outside double quotes, so that they stay
// text. Inside a quoted stretch cmd takes them as they are and would keep a '^' in the
// value. Every '"' switches between outside and inside; the text starts outside, as
// each script line does (nothing before it on the line holds a quote).
QString escapeForBatch(const QString &text);

// The five lines, each ended by one LF, as the bytes that go into the file.
QByteArray composeScript(const QString &sdkName, const SdkSettings &settings);

// Puts the script into the file whole or not at all (see saveScriptFile).
ScriptResult writeScript(const QString &fileName, const QString &sdkName,
                         const SdkSettings &settings);

} // namespace fenwyn
