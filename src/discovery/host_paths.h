// The one place where the host's file system differs from the Windows paths the
// configuration and the environment speak of.
#pragma once

#include <QString>

namespace fenwyn {

// A Windows installation directory as the host's file system takes it: unchanged on
// Windows; elsewhere every '\' becomes '/', and nothing else (no drive letter mapping).
QString hostPath(const QString &windowsPath);

} // namespace fenwyn
