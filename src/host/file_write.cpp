#include "host/file_write.h"

namespace fenwyn {

namespace {

ScriptResult closedAfter(const FileSteps &host, FileHandle file, bool written) {
    const bool closed = host.close(file);
    return written && closed ? ScriptResult::Written : ScriptResult::WriteFailed;
}

bool writeWhole(const FileSteps &host, FileHandle file, const QByteArray &bytes) {
    return host.write(file, bytes) && host.cut(file, bytes.size()) && host.flush(file);
}

ScriptResult writeRegularFile(const FileSteps &host, const OpenedFile &file, const QString &name,
                              const QByteArray &bytes) {
    host.lock(file.handle);
    // Another run that opened the new file before this one could lock it has written it
    // by now: it is no longer this run's to remove.
    const bool created = file.kind == OpenedKind::CreatedFile && host.size(file.handle) == 0;
    // Nothing of the file changes before the stops are held: a failure seen until then
    // leaves it as it was.
    const bool reserved = host.reserve(file.handle, name, bytes.size());
    if (reserved)
        host.holdStops();
    const bool written = reserved && writeWhole(host, file.handle, bytes) &&
                         (!created || host.flushName(file.handle, name));
    if (!written && created)
        host.removeCreated(file.handle, name);
    const ScriptResult result = closedAfter(host, file.handle, written);
    if (reserved)
        host.releaseStops(); // a stop held back ends the process here, the file closed
    return result;
}

} // namespace

ScriptResult writeFileContents(const FileSteps &host, const QString &name,
                               const QByteArray &bytes) {
    if (name.isEmpty())
        return ScriptResult::OpenFailed; // as opening an empty name fails
    const OpenedFile file = host.open(name);
    switch (file.kind) {
    case OpenedKind::Refused:
        return ScriptResult::OpenFailed;
    case OpenedKind::DiskFailed:
        return ScriptResult::WriteFailed;
    case OpenedKind::Stream:
        return closedAfter(host, file.handle, host.write(file.handle, bytes));
    case OpenedKind::ExistingFile:
        if (!file.grantsWriting) {
            host.close(file.handle);
            return ScriptResult::OpenFailed;
        }
        break;
    case OpenedKind::CreatedFile:
        break;
    }
    return writeRegularFile(host, file, name, bytes);
}

ScriptResult writeFileContents(const QString &name, const QByteArray &bytes) {
    return writeFileContents(hostFileSteps(), name, bytes);
}

} // namespace fenwyn
