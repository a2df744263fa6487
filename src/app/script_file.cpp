#include "app/script_file.h"

#include "discovery/host_files.h"

#include <QFile>
#include <QRandomGenerator>

namespace fenwyn {

namespace {

constexpr int kNameAttempts = 8;
constexpr int kSuffixLength = 6;

// A name beside `fileName` that no file is likely to have: a dot and random letters and
// digits after it.
QString nameBeside(const QString &fileName) {
    static const QLatin1String symbols(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString name = fileName + QLatin1Char('.');
    for (int i = 0; i < kSuffixLength; ++i)
        name += symbols.at(QRandomGenerator::global()->bounded(int(symbols.size())));
    return name;
}

// A small script waits in QFile's buffer until close(), which flushes it and keeps the
// error it met; a large one goes straight to the file. A write cut short (a file-size
// limit) returns the count it wrote and sets no error.
bool writeAll(QFile &file, const QByteArray &bytes) {
    const bool complete = file.write(bytes) == bytes.size();
    file.close();
    return complete && file.error() == QFileDevice::NoError;
}

ScriptResult writeDirectly(const QString &fileName, const QByteArray &bytes) {
    QFile file;
    if (!openForWriting(file, fileName))
        return ScriptResult::OpenFailed;
    return writeAll(file, bytes) ? ScriptResult::Written : ScriptResult::WriteFailed;
}

} // namespace

ScriptResult saveScriptFile(const QString &fileName, const QByteArray &bytes) {
    const WriteTarget target = examineWriteTarget(fileName);
    if (target.kind == WriteTargetKind::ReadOnlyFile)
        return ScriptResult::OpenFailed;
    if (target.kind == WriteTargetKind::Other)
        return writeDirectly(fileName, bytes);
    const QString model = target.kind == WriteTargetKind::RegularFile ? target.fileName : QString();
    QFile replacement;
    QString replacementName;
    for (int attempt = 0; attempt < kNameAttempts && !replacement.isOpen(); ++attempt) {
        replacementName = nameBeside(target.fileName);
        createFileLike(replacement, replacementName, model);
    }
    // A directory the caller may not write can still hold a file they may.
    if (!replacement.isOpen())
        return writeDirectly(fileName, bytes);
    if (!writeAll(replacement, bytes) || !replaceFile(replacementName, target.fileName)) {
        QFile::remove(replacementName);
        return ScriptResult::WriteFailed;
    }
    return ScriptResult::Written;
}

} // namespace fenwyn
