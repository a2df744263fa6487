/*
 * Implements the host helpers with POSIX calls, each turning a zero return into true; file
 * attributes have no counterpart here, so those two are stubs.
 */
#include "host_fixtures.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

bool runningAsRoot() {
    return geteuid() == 0;
}

bool makeCharacterDevice(const QString &name, unsigned major, unsigned minor) {
    // The process's umask still clears bits from 0666: with 022 the device gets 0644.
    return mknod(QFile::encodeName(name).constData(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

bool giveFileTo(const QString &name, unsigned owner, unsigned group) {
    return chown(QFile::encodeName(name).constData(), owner, group) == 0;
}

bool makeHardLink(const QString &existing, const QString &name) {
    return link(QFile::encodeName(existing).constData(), QFile::encodeName(name).constData()) == 0;
}

bool setFileAttributes(const QString &, unsigned long) {
    return false;
}

unsigned long fileAttributes(const QString &) {
    return 0;
}

std::string inOemCodePage(const QByteArray &bytes) {
    return bytes.toStdString();
}
