// How a POSIX kernel reads the text of a symbolic link and the directory of a name, kept
// apart from the file system so that they can be checked for names no test may make (a
// link or a script in the root directory).
#pragma once

#include <QByteArray>

namespace fenwyn {

// The name the link `link` leads to when its text is `text`: an absolute text as it
// stands, a relative one taken from the link's own directory. A run of '/' is one
// separator and becomes one, so that a long text stays a usable name; nothing else is
// cleaned (a ".." after a linked directory is not the same as dropping both).
inline QByteArray linkedPath(const QByteArray &link, const QByteArray &text) {
    const int slash = link.lastIndexOf('/');
    const QByteArray joined =
        text.startsWith('/') || slash < 0 ? text : link.left(slash + 1) + text;
    QByteArray path;
    for (const char c : joined) {
        if (c != '/' || !path.endsWith('/'))
            path += c;
    }
    return path;
}

// The directory a name is in, where a new file beside it is made: the root directory
// for a name just below it, the current one for a name without '/'.
inline QByteArray directoryOf(const QByteArray &path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace fenwyn
