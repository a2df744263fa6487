// Loaded with LD_PRELOAD into the tool by an end-to-end test: close() fails with EIO,
// after really closing, for every descriptor opened on a file whose name starts with
// close-fails.bat (the script, and the new file made beside it to replace it).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

constexpr int kTrackedDescriptors = 1024;
bool failsOnClose[kTrackedDescriptors];

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int remember(int fd, const char *path) {
    if (fd >= 0 && fd < kTrackedDescriptors) {
        const char *slash = std::strrchr(path, '/');
        static const char prefix[] = "close-fails.bat";
        failsOnClose[fd] =
            std::strncmp(slash != nullptr ? slash + 1 : path, prefix, sizeof prefix - 1) == 0;
    }
    return fd;
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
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
    return remember(next<OpenFunction>("open")(path, flags, mode), path);
}

int openat(int directory, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return remember(next<OpenAtFunction>("openat")(directory, path, flags, mode), path);
}

// On 64-bit glibc, open64 and openat64 are open and openat under other names, and QtCore
// may call either.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char *path, int flags, ...) __attribute__((alias("openat")));

int close(int fd) {
    const bool fail = fd >= 0 && fd < kTrackedDescriptors && failsOnClose[fd];
    if (fail)
        failsOnClose[fd] = false;
    const int result = next<int (*)(int)>("close")(fd);
    if (fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

} // extern "C"
