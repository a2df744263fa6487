// Loaded with LD_PRELOAD into the tool by an end-to-end test, to show how the tool
// writes its lines: each write() to standard output or error is also appended to the
// file FENWYN_WRITE_LOG names, as one record: the descriptor, a space, the number of
// bytes, a line feed, and the bytes.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void *, size_t);

WriteFunction realWrite() {
    static const auto function = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    return function;
}

void writeAll(int fd, const char *bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = realWrite()(fd, bytes, count);
        if (written <= 0)
            return;
        bytes += written;
        count -= size_t(written);
    }
}

void logWrite(int fd, const void *bytes, size_t count) {
    const char *path = std::getenv("FENWYN_WRITE_LOG");
    if (path == nullptr)
        return;
    const int log = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return;
    char head[64];
    const int size = std::snprintf(head, sizeof head, "%d %zu\n", fd, count);
    writeAll(log, head, size_t(size));
    writeAll(log, static_cast<const char *>(bytes), count);
    ::close(log);
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t count) {
    const ssize_t written = realWrite()(fd, bytes, count);
    if ((fd == STDOUT_FILENO || fd == STDERR_FILENO) && written > 0)
        logWrite(fd, bytes, size_t(written));
    return written;
}
