#include "host/host_files.h"

#include "host/new_file_name.h"
#include "host/symbolic_links.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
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
    OpenFile,     // a regular file reached through a descriptor's name (/dev/fd/N and the like)
    ReadOnlyFile, // a file whose permissions refuse writing, to every caller
    Other,        // a device, a pipe, a directory, or what could not be examined
};

struct WriteTarget {
    WriteTargetKind kind = WriteTargetKind::Other;
    QByteArray path;       // where the bytes land: the end of the links, or the name as given
    struct stat status {}; // of a regular file
};

constexpr int kMostLinksFollowed = 40; // as many as Linux follows in one name

// A link in /proc (/proc/self/fd/3, and so /dev/stdout) stands for a file the process has
// open, which may have no name left or be a pipe: its text is not a name to follow.
bool isDescriptorLink(const QByteArray &link) {
    struct statfs fileSystem {};
    return statfs(directoryOf(link).constData(), &fileSystem) == 0 &&
           fileSystem.f_type == PROC_SUPER_MAGIC;
}

struct LinkEnd {
    QByteArray path;
    bool openFile = false; // the chain ends at a descriptor's link
};

LinkEnd endOfLinks(QByteArray path) {
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        struct stat status;
        if (lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return {path, false};
        if (isDescriptorLink(path))
            return {path, true};
        // A buffer whose size the compiler sees, so that a fortified build checks the call.
        char text[PATH_MAX];
        const ssize_t length = readlink(path.constData(), text, sizeof text);
        if (length <= 0 || length == ssize_t(sizeof text))
            return {path, false};
        path = linkedPath(path, QByteArray(text, int(length)));
    }
    return {path, false}; // a loop: opening the name fails as it would have
}

// One rule for every caller: a file that grants writing to no one is refused, as the
// kernel refuses to run a file with no execute bit to anyone, an administrator or a
// holder of the power to override permissions included; otherwise the kernel's own
// answer for the caller, with access lists and read-only mounts, decides.
bool mayWrite(const QByteArray &path, const struct stat &status) {
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

WriteTarget examineWriteTarget(const QByteArray &path) {
    struct stat status {};
    if (stat(path.constData(), &status) != 0) {
        if (errno != ENOENT)
            return {WriteTargetKind::Other, path, status};
        // Nothing there, or a link to nothing: the file is made where the links end.
        const LinkEnd end = endOfLinks(path);
        return {end.openFile ? WriteTargetKind::Other : WriteTargetKind::Absent, end.path, status};
    }
    // A device or a pipe is written as open() gives it, through the name as given.
    if (!S_ISREG(status.st_mode))
        return {WriteTargetKind::Other, path, status};
    if (!mayWrite(path, status))
        return {WriteTargetKind::ReadOnlyFile, path, status};
    const LinkEnd end = endOfLinks(path);
    if (end.openFile)
        return {WriteTargetKind::OpenFile, path, status};
    return {WriteTargetKind::RegularFile, end.path, status};
}

// write() may take fewer bytes than it is given, and a file-size limit makes it do so
// once and fail the next time.
bool writeAll(int descriptor, const QByteArray &bytes) {
    const char *next = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = write(descriptor, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= size_t(written);
    }
    return true;
}

ScriptResult closedAfter(int descriptor, bool written) {
    const bool closed = close(descriptor) == 0;
    return written && closed ? ScriptResult::Written : ScriptResult::WriteFailed;
}

// A device or a pipe: no length to reserve or cut, nothing to replace.
ScriptResult writeThrough(const QByteArray &path, const QByteArray &bytes) {
    const int descriptor = open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return ScriptResult::OpenFailed;
    return closedAfter(descriptor, writeAll(descriptor, bytes));
}

// Room for `size` bytes, found before any byte of the file changes: a full disk, a quota
// or a file-size limit fails here. A file that grew on the way is cut back.
bool reserveSpace(int descriptor, qint64 size) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return false;
    if (size == 0)
        return true; // nothing to reserve
    // The limit holds for every byte written, also over bytes the file has already,
    // where reserving asks for nothing.
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > limit.rlim_cur)
        return false;
    if (posix_fallocate(descriptor, 0, off_t(size)) == 0)
        return true;
    struct stat after {};
    if (fstat(descriptor, &after) == 0 && after.st_size > status.st_size) {
        // Past the old bytes, which are untouched: a cut that fails leaves zeros there.
        [[maybe_unused]] const int cut = ftruncate(descriptor, status.st_size);
    }
    return false;
}

// The file itself, where no new file can take its place: reserved, written over from its
// start, cut to length, made durable. It is never emptied first, so a failure that can
// be seen before the first byte changes leaves it as it was.
ScriptResult writeInPlace(const QByteArray &path, const QByteArray &bytes) {
    const int descriptor = open(path.constData(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return ScriptResult::OpenFailed;
    const bool written = reserveSpace(descriptor, bytes.size()) && writeAll(descriptor, bytes) &&
                         ftruncate(descriptor, off_t(bytes.size())) == 0 && fsync(descriptor) == 0;
    return closedAfter(descriptor, written);
}

// The new file beside the script, while it exists, named from its directory so that a
// path of any length has room for it: a signal that stops the tool removes it first.
// Only async-signal-safe calls reach these from the handler.
char newFileName[64];
static_assert(sizeof kNewFilePrefix + kNewFileRandomLetters <= sizeof newFileName,
              "room for the name");
int newFileDirectory = -1;
volatile sig_atomic_t newFileExists = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = int(sizeof kStopSignals / sizeof kStopSignals[0]);

void removeNewFileAndStop(int signalNumber) {
    if (newFileExists != 0)
        unlinkat(newFileDirectory, newFileName, 0);
    struct sigaction fallBack {};
    fallBack.sa_handler = SIG_DFL;
    sigemptyset(&fallBack.sa_mask);
    sigaction(signalNumber, &fallBack, nullptr);
    raise(signalNumber); // delivered once the handler returns: the caller sees the signal
}

struct StopSignalActions {
    struct sigaction previous[kStopSignalCount];
};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kStopSignals)
        sigaddset(&set, signalNumber);
    return set;
}

// A signal the caller chose to ignore stays ignored.
StopSignalActions catchStopSignals() {
    StopSignalActions actions;
    struct sigaction removing {};
    removing.sa_handler = removeNewFileAndStop;
    removing.sa_mask = stopSignalSet();
    for (int i = 0; i < kStopSignalCount; ++i) {
        sigaction(kStopSignals[i], nullptr, &actions.previous[i]);
        if (actions.previous[i].sa_handler != SIG_IGN)
            sigaction(kStopSignals[i], &removing, nullptr);
    }
    return actions;
}

void restoreStopSignals(const StopSignalActions &actions) {
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &actions.previous[i], nullptr);
}

// Held while the new file comes or goes, so that the handler never sees it half done.
sigset_t holdStopSignals() {
    const sigset_t set = stopSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    return previous;
}

void releaseStopSignals(const sigset_t &previous) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Until it has the replaced file's properties, only its owner may open it.
int createIn(int directory, bool replacing) {
    for (int attempt = 0; attempt < kNewFileNameAttempts; ++attempt) {
        const QByteArray name = newFileBaseName();
        const sigset_t held = holdStopSignals();
        const int descriptor =
            openat(directory, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                   replacing ? S_IRUSR | S_IWUSR : 0666);
        const int error = errno;
        if (descriptor >= 0) {
            std::memcpy(newFileName, name.constData(), size_t(name.size()) + 1);
            newFileDirectory = directory;
            newFileExists = 1;
        }
        releaseStopSignals(held);
        errno = error;
        if (descriptor >= 0 || error != EEXIST)
            return descriptor;
    }
    return -1;
}

void removeNewFile() {
    const sigset_t held = holdStopSignals();
    unlinkat(newFileDirectory, newFileName, 0);
    newFileExists = 0;
    releaseStopSignals(held);
}

bool renameNewFile(const QByteArray &baseName) {
    const sigset_t held = holdStopSignals();
    const bool renamed =
        renameat(newFileDirectory, newFileName, newFileDirectory, baseName.constData()) == 0;
    const int error = errno;
    if (renamed)
        newFileExists = 0;
    releaseStopSignals(held);
    errno = error;
    return renamed;
}

// An attribute the new file has already with the same value (one the system gives every
// file) needs no power to set.
bool copyAttribute(const QByteArray &path, const char *name, int descriptor) {
    const ssize_t size = lgetxattr(path.constData(), name, nullptr, 0);
    if (size < 0)
        return false;
    QByteArray value(int(size), '\0');
    if (lgetxattr(path.constData(), name, value.data(), size_t(size)) != size)
        return false;
    QByteArray present(int(size), '\0');
    if (fgetxattr(descriptor, name, present.data(), size_t(size)) == size && present == value)
        return true;
    return fsetxattr(descriptor, name, value.constData(), size_t(size), 0) == 0;
}

// Every extended attribute, the POSIX access list (system.posix_acl_access) among them.
bool copyExtendedAttributes(const QByteArray &path, int descriptor) {
    const ssize_t size = llistxattr(path.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP; // a file system without them: none to carry
    QByteArray names(int(size), '\0');
    if (size > 0 && llistxattr(path.constData(), names.data(), size_t(size)) != size)
        return false;
    for (int start = 0; start < names.size();) {
        const char *name = names.constData() + start;
        if (!copyAttribute(path, name, descriptor))
            return false;
        start += int(std::strlen(name)) + 1;
    }
    return true;
}

// The owner and group first (a caller who owns the script may give it a group they are
// in), since a change of owner clears set-user-ID and set-group-ID; then the
// attributes, then the bits, which also set the access list's mask. Whether the caller
// could give all of it shows in the new file's status: set-user-ID and set-group-ID as
// far as the caller may set them, everything else or the file is written in place.
bool carryProperties(const WriteTarget &target, int descriptor) {
    const struct stat &model = target.status;
    [[maybe_unused]] const int owned = fchown(descriptor, model.st_uid, model.st_gid);
    if (!copyExtendedAttributes(target.path, descriptor) ||
        fchmod(descriptor, model.st_mode & 07777) != 0)
        return false;
    struct stat made {};
    constexpr mode_t kKeptBits = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;
    return fstat(descriptor, &made) == 0 && made.st_uid == model.st_uid &&
           made.st_gid == model.st_gid && (made.st_mode & kKeptBits) == (model.st_mode & kKeptBits);
}

// A directory whose entries cannot be flushed (one the caller may not read, a file
// system that has no such flush) leaves the rename as the system keeps it.
bool syncDirectory(int directory) {
    const int descriptor = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    close(descriptor);
    return synced;
}

bool refusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

bool lacksRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool refusesRename(int error) {
    return error == EBUSY || error == EPERM || error == EXDEV;
}

ScriptResult whenNoNewFile(int error, const WriteTarget &target, const QByteArray &bytes) {
    if (refusesNewFiles(error))
        return writeInPlace(target.path, bytes);
    return lacksRoom(error) || error == EIO ? ScriptResult::WriteFailed : ScriptResult::OpenFailed;
}

// The new file, filled and made durable, takes the script's place; the directory entry
// is made durable after it.
ScriptResult fillAndRename(int descriptor, const WriteTarget &target, const QByteArray &bytes) {
    const bool replacing = target.kind == WriteTargetKind::RegularFile;
    if (replacing && !carryProperties(target, descriptor)) {
        close(descriptor);
        removeNewFile();
        return writeInPlace(target.path, bytes);
    }
    const bool written = writeAll(descriptor, bytes) && fsync(descriptor) == 0;
    if (closedAfter(descriptor, written) != ScriptResult::Written) {
        removeNewFile();
        return ScriptResult::WriteFailed;
    }
    if (!renameNewFile(target.path.mid(target.path.lastIndexOf('/') + 1))) {
        const int error = errno;
        removeNewFile();
        return refusesRename(error) ? writeInPlace(target.path, bytes) : ScriptResult::WriteFailed;
    }
    return syncDirectory(newFileDirectory) ? ScriptResult::Written : ScriptResult::WriteFailed;
}

// A script with more than one name is written in place, so that every name sees it.
ScriptResult replaceBeside(const WriteTarget &target, const QByteArray &bytes) {
    const bool replacing = target.kind == WriteTargetKind::RegularFile;
    if (replacing && target.status.st_nlink > 1)
        return writeInPlace(target.path, bytes);
    if (target.path.endsWith('/'))
        return ScriptResult::OpenFailed; // a directory that is not there
    const int directory =
        open(directoryOf(target.path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return whenNoNewFile(errno, target, bytes);
    const StopSignalActions actions = catchStopSignals();
    const int descriptor = createIn(directory, replacing);
    const ScriptResult result = descriptor < 0 ? whenNoNewFile(errno, target, bytes)
                                               : fillAndRename(descriptor, target, bytes);
    restoreStopSignals(actions);
    close(directory);
    return result;
}

} // namespace

ScriptResult replaceFileContents(const QString &fileName, const QByteArray &bytes) {
    if (fileName.isEmpty())
        return ScriptResult::OpenFailed; // as open() of an empty name fails
    const WriteTarget target = examineWriteTarget(QFile::encodeName(fileName));
    switch (target.kind) {
    case WriteTargetKind::ReadOnlyFile:
        return ScriptResult::OpenFailed;
    case WriteTargetKind::Other:
        return writeThrough(target.path, bytes);
    case WriteTargetKind::OpenFile:
        return writeInPlace(target.path, bytes);
    case WriteTargetKind::Absent:
    case WriteTargetKind::RegularFile:
        break;
    }
    return replaceBeside(target, bytes);
}

} // namespace fenwyn
