// The batch script that applies an SDK's three settings.
#pragma once

#include "discovery/sdk_catalog.h"
#include "host/file_write.h"

#include <QByteArray>
#include <QString>

namespace fenwyn {

// Each takes an SDK whose lists are expanded (SdkCatalog::expanded), and sets PATH,
// INCLUDE and LIB to them.

// The five lines, each ended by one LF, as the bytes that go into the file.
QByteArray composeScript(const QString &sdkName, const SdkEntry &sdk);

// Why cmd, in some code page, would not run the script's five commands and nothing else,
// or would not set each variable to its setting with every %NAME% in it standing for
// that variable's value when the line runs (a later line sees what an earlier one has
// set): the setting, the rule and where, as one line for the user. Empty when cmd runs
// it as written.
QString cmdReadingFault(const QString &sdkName, const SdkEntry &sdk);

// Writes the script into the file the name leads to (see writeFileContents), telling
// `notice` once if it waits long for another program.
FileWriteResult writeScript(const QString &fileName, const QString &sdkName, const SdkEntry &sdk,
                            const LongWaitNotice &notice = {});

} // namespace fenwyn
