#include "host/host_files.h"

#include "host/directory_of.h"
#include "host/file_steps.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

QList<CommandWord> hostCommandWords(int argumentCount, const char *const *argumentBytes) {
    QList<CommandWord> words;
    words.reserve(argumentCount);
    for (int i = 0; i < argumentCount; ++i) {
        const QString text = QString::fromLatin1(argumentBytes[i]);
        words.append(CommandWord{text, fileSystemName(text)});
    }
    return words;
}

namespace {

// A file this run could not create for want of room, or because the disk failed: a
// failed write, not a name that could not be opened.
bool diskFailed(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO;
}

OpenedFile openForWriting(const QString &name) {
    const QByteArray path = QFile::encodeName(name);
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int descriptor = open(path.constData(), kFlags);
    bool created = false;
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = open(path.constData(), kFlags | O_CREAT | O_EXCL, 0666);
        // A link to nothing yet is not followed by an exclusive create; the file is made
        // where the link leads, as the system makes it for anyone who writes the name.
        if (descriptor < 0 && errno == EEXIST)
            descriptor = open(path.constData(), kFlags | O_CREAT, 0666);
        created = descriptor >= 0;
    }
    if (descriptor < 0)
        return {diskFailed(errno) ? OpenedKind::DiskFailed : OpenedKind::Refused};
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return {OpenedKind::Stream, descriptor};
    const bool grantsWriting = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return {created ? OpenedKind::CreatedFile : OpenedKind::ExistingFile, descriptor,
            grantsWriting};
}

void lockFile(FileHandle descriptor) {
    while (flock(int(descriptor), LOCK_EX) != 0 && errno == EINTR) {
    }
}

qint64 fileSize(FileHandle descriptor) {
    struct stat status {};
    return fstat(int(descriptor), &status) == 0 ? qint64(status.st_size) : -1;
}

// The limit holds for every byte written, also over bytes the file has already, where
// reserving asks for nothing.
bool withinFileSizeLimit(qint64 size) {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           rlim_t(size) <= limit.rlim_cur;
}

// Where the file system cannot reserve: whether the blocks the file lacks are free. A
// file system that counts no blocks (ramfs) has no such limit.
bool fitsInFreeSpace(int descriptor, qint64 size) {
    struct stat status {};
    struct statvfs fileSystem {};
    if (fstat(descriptor, &status) != 0 || fstatvfs(descriptor, &fileSystem) != 0)
        return false;
    const qint64 missing = size - qint64(status.st_blocks) * 512;
    return fileSystem.f_blocks == 0 || missing <= 0 ||
           qint64(fileSystem.f_bavail) * qint64(fileSystem.f_frsize) >= missing;
}

// The script is never empty, so there is always a length to reserve.
bool reserveSpace(FileHandle descriptor, const QString & /*name*/, qint64 size) {
    if (!withinFileSizeLimit(size))
        return false;
    int reserved;
    do {
        reserved = fallocate(int(descriptor), FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    } while (reserved != 0 && errno == EINTR);
    if (reserved == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return fitsInFreeSpace(int(descriptor), size);
}

// Every signal that ends a process unless it is caught: those a user, a terminal, a
// timer or another program sends. Faults the process itself causes are not among them.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
          SIGXCPU, SIGXFSZ, SIGPIPE, SIGPWR, SIGSTKFLT})
        sigaddset(&set, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        sigaddset(&set, signalNumber);
    return set;
}

sigset_t signalsBeforeHold;

void holdStopSignals() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, &signalsBeforeHold);
}

// A signal that came meanwhile is delivered here, and ends the process as it would have.
void releaseStopSignals() {
    sigprocmask(SIG_SETMASK, &signalsBeforeHold, nullptr);
}

// write() may take fewer bytes than it is given, and a file-size limit makes it do so
// once and fail the next time.
bool writeAll(FileHandle descriptor, const QByteArray &bytes) {
    const char *next = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = write(int(descriptor), next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= size_t(written);
    }
    return true;
}

bool cutTo(FileHandle descriptor, qint64 size) {
    return ftruncate(int(descriptor), off_t(size)) == 0;
}

// A file that has no such flush (a file of /proc, a read-only file system) is as durable
// as it gets.
bool synced(int descriptor) {
    return fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
}

bool flushFile(FileHandle descriptor) {
    return synced(int(descriptor));
}

// The name the system has for an open file, where it keeps one (/proc): through a link
// to nothing yet, the file was made where the link leads.
QByteArray systemNameOf(FileHandle descriptor, const QString &name) {
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    char text[PATH_MAX];
    const ssize_t length = readlink(link.constData(), text, sizeof text);
    if (length <= 0 || length == ssize_t(sizeof text))
        return QFile::encodeName(name);
    return QByteArray(text, int(length));
}

// A directory the caller may not read cannot be flushed; the name stays as the system
// keeps it.
bool flushNameOf(FileHandle descriptor, const QString &name) {
    const QByteArray directory = directoryOf(systemNameOf(descriptor, name));
    const int opened = open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return true;
    const bool flushed = synced(opened);
    close(opened);
    return flushed;
}

// Only the entry that is still this file goes: whoever renamed another file into its
// place keeps it. Without /proc the name is the one it was opened by.
void removeIfSame(const QByteArray &path, const struct stat &file) {
    const int directory = open(directoryOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return;
    const QByteArray entry = path.mid(path.lastIndexOf('/') + 1);
    struct stat status {};
    if (fstatat(directory, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == file.st_dev && status.st_ino == file.st_ino)
        unlinkat(directory, entry.constData(), 0);
    close(directory);
}

void removeCreatedFile(FileHandle descriptor, const QString &name) {
    struct stat file {};
    if (fstat(int(descriptor), &file) != 0)
        return;
    removeIfSame(systemNameOf(descriptor, name), file);
}

bool closeFile(FileHandle descriptor) {
    return close(int(descriptor)) == 0;
}

} // namespace

const FileSteps &hostFileSteps() {
    static const FileSteps steps{
        openForWriting, lockFile, fileSize,  reserveSpace, holdStopSignals,   releaseStopSignals,
        writeAll,       cutTo,    flushFile, flushNameOf,  removeCreatedFile, closeFile};
    return steps;
}

} // namespace fenwyn
