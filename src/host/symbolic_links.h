// How a POSIX kernel reads the text of a symbolic link, kept apart from the file system
// so that it can be checked for links that no test may make (one in the root directory).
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

} // namespace fenwyn
