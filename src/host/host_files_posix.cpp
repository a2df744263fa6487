#include "host/host_files.h"

#include "host/directory_of.h"
#include "host/file_steps.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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

constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;

OpenedFile described(int descriptor, OpenedKind regularKind) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return {OpenedKind::Stream, descriptor};
    const bool grantsWriting = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return {
        regularKind, descriptor, grantsWriting, {quint64(status.st_dev), quint64(status.st_ino)}};
}

OpenedFile notOpened(int error) {
    return {diskFailed(error) ? OpenedKind::DiskFailed : OpenedKind::Refused};
}

// O_EXCL follows no link: a link to nothing yet is a name taken too.
OpenedFile createFile(const QString &name) {
    const int descriptor =
        open(QFile::encodeName(name).constData(), kOpenFlags | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0)
        return errno == EEXIST ? OpenedFile{OpenedKind::NameTaken} : notOpened(errno);
    return described(descriptor, OpenedKind::CreatedFile);
}

// With O_CREAT, as '>' opens: Linux applies fs.protected_regular and fs.protected_fifos
// only to such opens, and a link to nothing gets its file where it leads.
OpenedFile openExistingFile(const QString &name) {
    const int descriptor = open(QFile::encodeName(name).constData(), kOpenFlags | O_CREAT, 0666);
    if (descriptor < 0)
        return notOpened(errno);
    return described(descriptor, OpenedKind::ExistingFile);
}

bool sameFile(const struct stat &one, const struct stat &other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool writable(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The caller's standard output or error: a descriptor 1 or 2 that is the script's own (the
// caller had closed it) is not.
FileHandle callersStreamOf(FileHandle descriptor) {
    struct stat file {};
    if (fstat(int(descriptor), &file) != 0)
        return kNoFileHandle;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status {};
        if (stream != descriptor && fstat(stream, &status) == 0 && sameFile(status, file) &&
            writable(stream))
            return stream;
    }
    return kNoFileHandle;
}

LockAnswer tryLockFile(FileHandle descriptor) {
    for (;;) {
        if (flock(int(descriptor), LOCK_EX | LOCK_NB) == 0)
            return LockAnswer::Taken;
        if (errno == EWOULDBLOCK)
            return LockAnswer::HeldByAnother;
        if (errno != EINTR)
            return LockAnswer::NoLocksHere;
    }
}

// Looked at, not opened: a name of an open descriptor (/proc/self/fd/N) leads to its file
// also once that has no other name.
bool stillNamed(FileHandle descriptor, const QString &name) {
    struct stat file {};
    if (fstat(int(descriptor), &file) != 0)
        return true;
    struct stat named {};
    if (stat(QFile::encodeName(name).constData(), &named) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return sameFile(named, file);
}

qint64 monotonicMilliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pauseFor(int milliseconds) {
    const struct timespec pause = {milliseconds / 1000, long(milliseconds % 1000) * 1000000};
    nanosleep(&pause, nullptr);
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

bool hasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// The blocks a file system keeps back are root's by default (ext4 gives them to uid 0,
// with or without capabilities) and anyone's who may go past its limits.
bool mayUseReservedBlocks() {
    return geteuid() == 0 || hasCapability(CAP_SYS_RESOURCE);
}

// Where the file system cannot reserve: whether the blocks the file lacks are free. A
// file system that counts no blocks (ramfs) has no such limit.
bool fitsInFreeSpace(int descriptor, qint64 size) {
    struct stat status {};
    struct statvfs fileSystem {};
    if (fstat(descriptor, &status) != 0 || fstatvfs(descriptor, &fileSystem) != 0)
        return false;
    const qint64 missing = size - qint64(status.st_blocks) * 512;
    const qint64 freeBlocks =
        qint64(mayUseReservedBlocks() ? fileSystem.f_bfree : fileSystem.f_bavail);
    return fileSystem.f_blocks == 0 || missing <= 0 ||
           freeBlocks * qint64(fileSystem.f_frsize) >= missing;
}

bool reserveSpace(FileHandle descriptor, const QString & /*name*/, qint64 size) {
    if (size <= 0)
        return true; // nothing to reserve, and fallocate refuses a length of 0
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
// timer or another program sends, the faults among them. A fault of the process's own
// still ends it: the kernel does not hold those back.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber :
         {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
          SIGPROF, SIGIO,  SIGXCPU, SIGXFSZ, SIGPIPE, SIGPWR,  SIGSTKFLT, SIGABRT,
          SIGBUS,  SIGFPE, SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP})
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

// An ignored signal stays pending while it is held back (under nohup, SIGHUP), and is
// dropped when let through: it stops nothing.
bool stopSignalPending() {
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    const sigset_t stops = stopSignals();
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
        struct sigaction action {};
        if (sigismember(&stops, signalNumber) == 1 && sigismember(&pending, signalNumber) == 1 &&
            sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            return true;
    }
    return false;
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

// A directory the caller may not read (mode 0733) cannot be opened to flush it: the
// whole file system it is on is flushed instead.
bool flushNameOf(FileHandle descriptor, const QString &name) {
    const QByteArray directory = directoryOf(systemNameOf(descriptor, name));
    const int opened = open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return syncfs(int(descriptor)) == 0;
    const bool flushed = synced(opened);
    close(opened);
    return flushed;
}

// Only the entry that is still this file goes: whoever renamed another file into its
// place keeps it. Without /proc the name is the one it was opened by.
void removeIfSame(const QByteArray &path, const FileIdentity &file) {
    const int directory = open(directoryOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return;
    const QByteArray entry = path.mid(path.lastIndexOf('/') + 1);
    struct stat status {};
    if (fstatat(directory, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        quint64(status.st_dev) == file.device && quint64(status.st_ino) == file.node)
        unlinkat(directory, entry.constData(), 0);
    close(directory);
}

void removeCreatedFile(const OpenedFile &file, const QString &name) {
    removeIfSame(systemNameOf(file.handle, name), file.identity);
}

bool closeFile(FileHandle descriptor) {
    return close(int(descriptor)) == 0;
}

} // namespace

const FileSteps &hostFileSteps() {
    static const FileSteps steps{createFile,         openExistingFile,
                                 callersStreamOf,    tryLockFile,
                                 stillNamed,         monotonicMilliseconds,
                                 pauseFor,           fileSize,
                                 reserveSpace,       holdStopSignals,
                                 releaseStopSignals, stopSignalPending,
                                 writeAll,           cutTo,
                                 flushFile,          flushNameOf,
                                 removeCreatedFile,  closeFile};
    return steps;
}

} // namespace fenwyn
