#include "host/host_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fenwyn {

void prepareHostProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// The words and the environment are widened byte for byte; QFile encodes a name with
// the file-system encoding, so it must be handed the name that encodes back to them.
std::optional<QString> fileSystemName(const QString &latin1Text) {
    const QByteArray bytes = latin1Text.toLatin1();
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

} // namespace

std::optional<QString> hostPath(const QString &windowsPath) {
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return fileSystemName(path);
}

QByteArrayList hostArgumentBytes(int argumentCount, const char *const *argumentBytes) {
    QByteArrayList words;
    for (int i = 0; i < argumentCount; ++i)
        words.append(QByteArray(argumentBytes[i]));
    return words;
}

std::optional<QString> hostFileNameOfWord(const QString &word, int /*wordIndex*/) {
    return fileSystemName(word);
}

namespace {

// What a file name the tool is to write stands for, once its symbolic links are followed.
enum class WriteTargetKind {
    Absent,       // nothing there yet
    RegularFile,  // a file the caller may write
    ReadOnlyFile, // a file whose permissions refuse writing, to an administrator too
    Other,        // a device, a pipe, a directory, or what could not be examined
};

struct WriteTarget {
    WriteTargetKind kind = WriteTargetKind::Other;
    QString fileName; // the name at the end of the symbolic links, where the bytes land
};

constexpr int kMostLinksFollowed = 40; // as many as Linux follows in one name

// Where the chain of symbolic links that starts at `path` ends: a relative link is taken
// from the directory of the link, as the kernel takes it, without cleaning the text (a
// ".." after a linked directory is not the same as dropping both).
QByteArray endOfLinks(QByteArray path) {
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        struct stat status;
        if (lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.constData(), target.data(), target.size());
        if (length <= 0 || length == target.size())
            return path;
        target.truncate(length);
        const int slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return path; // a loop: opening the name fails as it would have
}

// access() answers for the caller, with access lists and read-only mounts, but lets an
// administrator write whatever the bits say. As the kernel does for running a file, a
// file that grants writing to no one is refused to the administrator as well.
bool mayWrite(const QByteArray &path, const struct stat &status) {
    if (faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    return geteuid() != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The owner and group of the file replaced, as far as the caller may give them: an
// administrator gives both, anyone else the group where they belong to it. Otherwise the
// file stays the caller's, as a new file would be.
bool keepOwnership(int descriptor, const struct stat &model) {
    return fchown(descriptor, model.st_uid, model.st_gid) == 0 ||
           fchown(descriptor, static_cast<uid_t>(-1), model.st_gid) == 0;
}

// The target of that kind at the end of the links from `path`; when no name gives those
// bytes back, the name as given, to be written as it stands.
WriteTarget atEndOfLinks(WriteTargetKind kind, const QString &fileName, const QByteArray &path) {
    const std::optional<QString> end = fileSystemName(QString::fromLatin1(endOfLinks(path)));
    return end ? WriteTarget{kind, *end} : WriteTarget{WriteTargetKind::Other, fileName};
}

WriteTarget examineWriteTarget(const QString &fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status;
    if (stat(path.constData(), &status) != 0) {
        if (errno != ENOENT)
            return {WriteTargetKind::Other, fileName};
        // Nothing there, or a link to nothing: the file is made where the links end.
        return atEndOfLinks(WriteTargetKind::Absent, fileName, path);
    }
    // /dev/stdout and the like are links too, into /proc, where only the kernel finds
    // the pipe or terminal they stand for: only a regular file's links are followed.
    if (!S_ISREG(status.st_mode))
        return {WriteTargetKind::Other, fileName};
    if (!mayWrite(path, status))
        return {WriteTargetKind::ReadOnlyFile, fileName};
    return atEndOfLinks(WriteTargetKind::RegularFile, fileName, path);
}

bool createFileLike(QFile &file, const QString &fileName, const QString &model) {
    struct stat modelStatus;
    const bool copying =
        !model.isEmpty() && stat(QFile::encodeName(model).constData(), &modelStatus) == 0;
    const QByteArray path = QFile::encodeName(fileName);
    // Until it has the model's bits, only its owner may open it.
    const int descriptor = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                copying ? S_IRUSR | S_IWUSR : 0666);
    if (descriptor < 0)
        return false;
    if (copying)
        keepOwnership(descriptor, modelStatus);
    if ((copying && fchmod(descriptor, modelStatus.st_mode & 0777) != 0) ||
        !file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        close(descriptor);
        unlink(path.constData());
        return false;
    }
    return true;
}

bool openForWriting(QFile &file, const QString &fileName) {
    file.setFileName(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool replaceFile(const QString &replacement, const QString &target) {
    return std::rename(QFile::encodeName(replacement).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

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

ScriptResult replaceFileContents(const QString &fileName, const QByteArray &bytes) {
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
