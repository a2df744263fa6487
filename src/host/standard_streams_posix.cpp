#include "host/standard_streams.h"

#include <cerrno>

#include <unistd.h>

namespace fenwyn {

void writeLine(StandardStream stream, const QByteArray &text) {
    const int descriptor = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    const QByteArray line = text + '\n';
    const char *next = line.constData();
    qsizetype left = line.size();
    // A pipe or a terminal may take less than all at once; the rest follows at once.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        next += written;
        left -= written;
    }
}

} // namespace fenwyn
