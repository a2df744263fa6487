/*
 * Adapts a Windows path's separators to the host, chosen at compile time.
 */
#include "discovery/host_paths.h"

namespace fenwyn {

QString hostPath(const QString &windowsPath) {
#ifdef Q_OS_WIN
    return windowsPath;
#else
    QString path = windowsPath;
    // For example, C:\VC\bin becomes C:/VC/bin.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}

} // namespace fenwyn
