// Putting the bytes of the script into its file so that a failure loses nothing: the
// file named holds either what it held before or all of the new bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace fenwyn {

enum class ScriptResult { Written, OpenFailed, WriteFailed };

// The bytes go into a new file beside the one named (where its symbolic links end),
// which takes its place only once every byte is written and the new file closed; it
// keeps the replaced file's permission bits. A failure leaves the file as it was and no
// new one behind. What is not a regular file (a device, a pipe), or a file beside which
// no new one can be made, is written directly. A file its permissions keep from being
// written is refused as not opened, also to an administrator.
ScriptResult saveScriptFile(const QString &fileName, const QByteArray &bytes);

} // namespace fenwyn
