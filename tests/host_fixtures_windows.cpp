/*
 * Implements the host helpers with Win32 wide-character calls, passing file names through
 * wideName, while the helpers that need root just answer false.
 */
#include "host_fixtures.h"

#include <QDir>

#include <windows.h>

namespace {

std::wstring wideName(const QString &name) {
    return QDir::toNativeSeparators(name).toStdWString();
}

} // namespace

bool runningAsRoot() {
    return false;
}

bool makeCharacterDevice(const QString &, unsigned, unsigned) {
    return false;
}

bool giveFileTo(const QString &, unsigned, unsigned) {
    return false;
}

bool makeHardLink(const QString &existing, const QString &name) {
    // CreateHardLinkW takes the new name first, the reverse of this function's order.
    return CreateHardLinkW(wideName(name).c_str(), wideName(existing).c_str(), nullptr) != 0;
}

bool setFileAttributes(const QString &name, unsigned long attributes) {
    return SetFileAttributesW(wideName(name).c_str(), attributes) != 0;
}

unsigned long fileAttributes(const QString &name) {
    const DWORD attributes = GetFileAttributesW(wideName(name).c_str());
    // The failure value has all bits set, so a test for a single attribute would wrongly succeed
    // on it.
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
}

std::string inOemCodePage(const QByteArray &bytes) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (bytes.isEmpty())
        return {};
    // With no buffer, this call only returns how many wide characters the second one will write.
    const int size =
        MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide).toStdString();
}
