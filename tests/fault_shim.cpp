// Loaded with LD_PRELOAD into the tool by an end-to-end test, to make the file system
// fail as a real one may, for the files whose name (its last part) starts with
// FENWYN_FAULT_NAME. Each other variable holds the errno a call on such a file fails
// with, or a signal:
//   FENWYN_FAULT_CREATE    open() or openat() that would create it fails, creating nothing
//   FENWYN_FAULT_CLOSE     close() fails after really closing (as NFS may report an error)
//   FENWYN_FAULT_FSYNC     fsync() fails
//   FENWYN_FAULT_RESERVE   fallocate() fails, reserving nothing (EOPNOTSUPP: a file system
//                          that cannot reserve, as ramfs)
//   FENWYN_FAULT_WRITE     every write() fails, writing nothing (a lasting error)
//   FENWYN_FAULT_WRITE_NOTHING  every write() returns 0, taking no byte
//   FENWYN_FAULT_SIGNAL    the first write() to it raises that signal before writing
//   FENWYN_FAULT_STATUS    every fstat() of it after the first fails
//   FENWYN_FAULT_SYNCFS    syncfs() of its file system through it fails
//   FENWYN_FAULT_ROOM=N    fallocate() past its first N bytes fails with ENOSPC, as on a
//                          file system with N bytes free
//   FENWYN_FAULT_FREE=A:F  fstatvfs() of it counts in blocks of one byte: A of them free to
//                          anyone, F free to root (the blocks kept back for root are F - A)
// and, whatever its name:
//   FENWYN_FAULT_DIRECTORY_FSYNC  fsync() of a directory fails
//   FENWYN_FAULT_NO_PROC   readlink() of a name in /proc fails, as where /proc is not mounted
// Two more stand for what another program does meanwhile:
//   FENWYN_FAULT_SWAP=A|B  right before the first look at such a file (open, stat), the
//                          names A and B change places, as an attacker's rename does
//   FENWYN_FAULT_SWAP_AFTER=A|B  the same right after that first look, so that what was
//                          looked at is no longer what the name leads to
//   FENWYN_FAULT_UNLINK=N  the first N opens of it for writing are followed at once by the
//                          removal of its name, as by another run that made it and failed
//   FENWYN_FAULT_PAUSE=MARK   the first write() to it writes half of its bytes, makes the
//                          file MARK.reached and waits until MARK.go exists
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTrackedDescriptors = 1024;
bool tracked[kTrackedDescriptors];
int statusLooks[kTrackedDescriptors]; // how often fstat() looked at it since it was opened

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int setting(const char *variable) {
    const char *value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

bool isFaulty(const char *path) {
    const char *prefix = std::getenv("FENWYN_FAULT_NAME");
    if (prefix == nullptr || path == nullptr)
        return false;
    const char *slash = std::strrchr(path, '/');
    return std::strncmp(slash != nullptr ? slash + 1 : path, prefix, std::strlen(prefix)) == 0;
}

bool isTracked(int fd) {
    return fd >= 0 && fd < kTrackedDescriptors && tracked[fd];
}

int remember(int fd, const char *path) {
    if (fd >= 0 && fd < kTrackedDescriptors) {
        tracked[fd] = isFaulty(path);
        statusLooks[fd] = 0;
    }
    return fd;
}

// FENWYN_FAULT_FREE's two numbers.
bool freeBytes(unsigned long long *available, unsigned long long *free) {
    const char *value = std::getenv("FENWYN_FAULT_FREE");
    return value != nullptr && std::sscanf(value, "%llu:%llu", available, free) == 2;
}

int failWith(int error) {
    errno = error;
    return -1;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

// Once, at the first look at a faulty file: what another program does to the names.
void swapNames(const char *variable) {
    const char *names = std::getenv(variable);
    if (names == nullptr || std::strchr(names, '|') == nullptr)
        return;
    const std::string both = names;
    const std::string first = both.substr(0, both.find('|'));
    const std::string second = both.substr(both.find('|') + 1);
    syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(),
            2 /* RENAME_EXCHANGE */);
}

bool looked = false;

void beforeLooking(const char *path) {
    if (!looked && isFaulty(path))
        swapNames("FENWYN_FAULT_SWAP");
}

template <typename Result> Result afterLooking(const char *path, Result result) {
    if (!looked && isFaulty(path)) {
        looked = true;
        swapNames("FENWYN_FAULT_SWAP_AFTER");
    }
    return result;
}

// Half of the bytes, then a mark for the test and a wait for its word to go on.
ssize_t writeAndPause(int fd, const void *bytes, size_t count, const char *mark) {
    using WriteFunction = ssize_t (*)(int, const void *, size_t);
    const ssize_t written = next<WriteFunction>("write")(fd, bytes, count / 2 + 1);
    const std::string reached = std::string(mark) + ".reached";
    const std::string go = std::string(mark) + ".go";
    next<int (*)(int)>("close")(next<int (*)(const char *, int, ...)>("open")(
        reached.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < 3000 && access(go.c_str(), F_OK) != 0; ++waited)
        nanosleep(&pause, nullptr);
    return written;
}

using OpenFunction = int (*)(const char *, int, ...);
using OpenAtFunction = int (*)(int, const char *, int, ...);

int unlinked = 0;

int removedAfterOpening(int fd, const char *path, int flags) {
    if (fd >= 0 && isFaulty(path) && (flags & O_ACCMODE) != O_RDONLY &&
        unlinked < setting("FENWYN_FAULT_UNLINK")) {
        ++unlinked;
        unlink(path);
    }
    return fd;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    beforeLooking(path);
    const int error = setting("FENWYN_FAULT_CREATE");
    if (error != 0 && (flags & O_CREAT) != 0 && isFaulty(path) && access(path, F_OK) != 0)
        return afterLooking(path, failWith(error));
    return afterLooking(
        path, removedAfterOpening(remember(next<OpenFunction>("open")(path, flags, mode), path),
                                  path, flags));
}

int openat(int directory, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    beforeLooking(path);
    const int error = setting("FENWYN_FAULT_CREATE");
    if (error != 0 && (flags & O_CREAT) != 0 && isFaulty(path) &&
        faccessat(directory, path, F_OK, 0) != 0)
        return afterLooking(path, failWith(error));
    return afterLooking(
        path, remember(next<OpenAtFunction>("openat")(directory, path, flags, mode), path));
}

// On 64-bit glibc these are the same calls under other names, and QtCore may call either.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char *path, int flags, ...) __attribute__((alias("openat")));

int stat(const char *path, struct stat *status) {
    beforeLooking(path);
    return afterLooking(path, next<int (*)(const char *, struct stat *)>("stat")(path, status));
}

int lstat(const char *path, struct stat *status) {
    beforeLooking(path);
    return afterLooking(path, next<int (*)(const char *, struct stat *)>("lstat")(path, status));
}

// The same calls under the names a build with 64-bit file offsets gives them.
int stat64(const char *path, struct stat64 *status) {
    beforeLooking(path);
    return afterLooking(path, next<int (*)(const char *, struct stat64 *)>("stat64")(path, status));
}

int lstat64(const char *path, struct stat64 *status) {
    beforeLooking(path);
    return afterLooking(path,
                        next<int (*)(const char *, struct stat64 *)>("lstat64")(path, status));
}

int close(int fd) {
    const bool fail = isTracked(fd) && setting("FENWYN_FAULT_CLOSE") != 0;
    if (isTracked(fd))
        tracked[fd] = false;
    const int result = next<int (*)(int)>("close")(fd);
    return fail && result == 0 ? failWith(setting("FENWYN_FAULT_CLOSE")) : result;
}

int fsync(int fd) {
    if (isTracked(fd) && setting("FENWYN_FAULT_FSYNC") != 0)
        return failWith(setting("FENWYN_FAULT_FSYNC"));
    struct stat status {};
    if (setting("FENWYN_FAULT_DIRECTORY_FSYNC") != 0 && fstat(fd, &status) == 0 &&
        S_ISDIR(status.st_mode))
        return failWith(setting("FENWYN_FAULT_DIRECTORY_FSYNC"));
    return next<int (*)(int)>("fsync")(fd);
}

int fstat(int fd, struct stat *status) {
    if (isTracked(fd) && setting("FENWYN_FAULT_STATUS") != 0 && statusLooks[fd]++ > 0)
        return failWith(setting("FENWYN_FAULT_STATUS"));
    return next<int (*)(int, struct stat *)>("fstat")(fd, status);
}

int fstat64(int fd, struct stat64 *status) {
    if (isTracked(fd) && setting("FENWYN_FAULT_STATUS") != 0 && statusLooks[fd]++ > 0)
        return failWith(setting("FENWYN_FAULT_STATUS"));
    return next<int (*)(int, struct stat64 *)>("fstat64")(fd, status);
}

int fstatvfs(int fd, struct statvfs *fileSystem) {
    const int result = next<int (*)(int, struct statvfs *)>("fstatvfs")(fd, fileSystem);
    unsigned long long available = 0;
    unsigned long long free = 0;
    if (result == 0 && isTracked(fd) && freeBytes(&available, &free)) {
        fileSystem->f_frsize = 1;
        fileSystem->f_bavail = available;
        fileSystem->f_bfree = free;
        fileSystem->f_blocks = free + 1000000;
    }
    return result;
}
// The same layout under the name a build with 64-bit file offsets calls.
int fstatvfs64(int fd, struct statvfs64 *fileSystem) {
    return fstatvfs(fd, reinterpret_cast<struct statvfs *>(fileSystem));
}

int syncfs(int fd) {
    if (isTracked(fd) && setting("FENWYN_FAULT_SYNCFS") != 0)
        return failWith(setting("FENWYN_FAULT_SYNCFS"));
    return next<int (*)(int)>("syncfs")(fd);
}

ssize_t readlink(const char *path, char *text, size_t size) {
    if (setting("FENWYN_FAULT_NO_PROC") != 0 && std::strncmp(path, "/proc/", 6) == 0)
        return failWith(ENOENT);
    return next<ssize_t (*)(const char *, char *, size_t)>("readlink")(path, text, size);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (isTracked(fd) && setting("FENWYN_FAULT_RESERVE") != 0)
        return failWith(setting("FENWYN_FAULT_RESERVE"));
    const char *room = std::getenv("FENWYN_FAULT_ROOM");
    if (isTracked(fd) && room != nullptr && offset + length > std::atoll(room))
        return failWith(ENOSPC);
    return next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) __attribute__((alias("fallocate")));

ssize_t write(int fd, const void *bytes, size_t count) {
    static bool raised = false;
    static bool paused = false;
    if (isTracked(fd) && setting("FENWYN_FAULT_WRITE") != 0)
        return failWith(setting("FENWYN_FAULT_WRITE"));
    if (isTracked(fd) && setting("FENWYN_FAULT_WRITE_NOTHING") != 0)
        return 0;
    if (isTracked(fd) && !raised && setting("FENWYN_FAULT_SIGNAL") != 0) {
        raised = true;
        raise(setting("FENWYN_FAULT_SIGNAL"));
    }
    const char *mark = std::getenv("FENWYN_FAULT_PAUSE");
    if (isTracked(fd) && !paused && mark != nullptr && count > 1) {
        paused = true;
        return writeAndPause(fd, bytes, count, mark);
    }
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, bytes, count);
}

} // extern "C"
