// The directory a POSIX name is in, kept apart from the file system so that it can be
// checked for names no test may make (a script in the root directory).
#pragma once

#include <QByteArray>

namespace fenwyn {

// The root directory for a name just below it, the current one for a name without '/'.
inline QByteArray directoryOf(const QByteArray &path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace fenwyn
