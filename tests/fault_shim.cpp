// Loaded with LD_PRELOAD into the tool by an end-to-end test, to make the file system
// fail as a real one may, for the files whose name (its last part) starts with
// FENWYN_FAULT_NAME. Each other variable holds the errno a call on such a file fails
// with, or a signal:
//   FENWYN_FAULT_CREATE    open() or openat() that would create it fails, creating nothing
//   FENWYN_FAULT_CLOSE     close() fails after really closing (as NFS may report an error)
//   FENWYN_FAULT_FSYNC     fsync() fails
//   FENWYN_FAULT_RESERVE   posix_fallocate() fails, having grown the file to the length
//                          asked for (as a file system may when it runs out half way)
//   FENWYN_FAULT_RENAME    rename() or renameat() of it, onto any name, fails
//   FENWYN_FAULT_ATTRIBUTE fsetxattr() fails, as for an attribute the caller may not set
//   FENWYN_FAULT_SIGNAL    the first write() to it raises that signal before writing
//   FENWYN_FAULT_LIST_ATTRIBUTES  llistxattr() of it fails (ENOTSUP: a file system that
//                          keeps no extended attributes)
// and, whatever its name:
//   FENWYN_FAULT_DIRECTORY_FSYNC  fsync() of a directory fails
//   FENWYN_FAULT_FILE_SYSTEM      statfs() tells of a file system of that type (its
//                          magic number, in decimal) instead
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTrackedDescriptors = 1024;
bool tracked[kTrackedDescriptors];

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
    if (fd >= 0 && fd < kTrackedDescriptors)
        tracked[fd] = isFaulty(path);
    return fd;
}

int failWith(int error) {
    errno = error;
    return -1;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

// statfs() and statfs64() differ only in the width of their fields.
template <typename Status> int statfsOf(const char *name, const char *path, Status *status) {
    const int result = next<int (*)(const char *, Status *)>(name)(path, status);
    if (result == 0 && setting("FENWYN_FAULT_FILE_SYSTEM") != 0)
        status->f_type = setting("FENWYN_FAULT_FILE_SYSTEM");
    return result;
}

using OpenFunction = int (*)(const char *, int, ...);
using OpenAtFunction = int (*)(int, const char *, int, ...);

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    const int error = setting("FENWYN_FAULT_CREATE");
    if (error != 0 && (flags & O_CREAT) != 0 && isFaulty(path) && access(path, F_OK) != 0)
        return failWith(error);
    return remember(next<OpenFunction>("open")(path, flags, mode), path);
}

int openat(int directory, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    const int error = setting("FENWYN_FAULT_CREATE");
    if (error != 0 && (flags & O_CREAT) != 0 && isFaulty(path) &&
        faccessat(directory, path, F_OK, 0) != 0)
        return failWith(error);
    return remember(next<OpenAtFunction>("openat")(directory, path, flags, mode), path);
}

// On 64-bit glibc these are the same calls under other names, and QtCore may call either.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char *path, int flags, ...) __attribute__((alias("openat")));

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

int posix_fallocate(int fd, off_t offset, off_t length) {
    if (isTracked(fd) && setting("FENWYN_FAULT_RESERVE") != 0) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && status.st_size < offset + length)
            ftruncate(fd, offset + length);
        return setting("FENWYN_FAULT_RESERVE");
    }
    return next<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, offset, length);
}
int posix_fallocate64(int fd, off_t offset, off_t length) __attribute__((alias("posix_fallocate")));

int rename(const char *from, const char *to) {
    if (isFaulty(from) && setting("FENWYN_FAULT_RENAME") != 0)
        return failWith(setting("FENWYN_FAULT_RENAME"));
    return next<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromDirectory, const char *from, int toDirectory, const char *to) {
    if (isFaulty(from) && setting("FENWYN_FAULT_RENAME") != 0)
        return failWith(setting("FENWYN_FAULT_RENAME"));
    return next<int (*)(int, const char *, int, const char *)>("renameat")(fromDirectory, from,
                                                                           toDirectory, to);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    if (isTracked(fd) && setting("FENWYN_FAULT_ATTRIBUTE") != 0)
        return failWith(setting("FENWYN_FAULT_ATTRIBUTE"));
    return next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value,
                                                                                    size, flags);
}

int statfs(const char *path, struct statfs *status) {
    return statfsOf("statfs", path, status);
}

int statfs64(const char *path, struct statfs64 *status) {
    return statfsOf("statfs64", path, status);
}

ssize_t llistxattr(const char *path, char *names, size_t size) {
    if (isFaulty(path) && setting("FENWYN_FAULT_LIST_ATTRIBUTES") != 0)
        return failWith(setting("FENWYN_FAULT_LIST_ATTRIBUTES"));
    return next<ssize_t (*)(const char *, char *, size_t)>("llistxattr")(path, names, size);
}

ssize_t write(int fd, const void *bytes, size_t count) {
    static bool raised = false;
    if (isTracked(fd) && !raised && setting("FENWYN_FAULT_SIGNAL") != 0) {
        raised = true;
        raise(setting("FENWYN_FAULT_SIGNAL"));
    }
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, bytes, count);
}

} // extern "C"
