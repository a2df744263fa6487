// Turning a raw directory list of the platform configuration into a usable one.
#pragma once

#include <QString>

namespace fenwyn {

// An installation directory as the macros stand for it: the variable's value followed by
// one '\'.
QString installDirectory(const QString &variableValue);

// "$(VCInstallDir)", then "$(VSInstallDir)", then "$(PATH)" -> "%PATH%"; exact letter case.
QString replacePathMacros(const QString &rawList, const QString &vcInstallDir,
                          const QString &vsInstallDir);

// Cleans the whole list as one Windows path ('\' and '/' separate, "." and ".." resolved,
// separator runs folded) with '\' as the only separator, then drops one trailing ';'.
// A run of separators at the start or right after a ';' stays a pair, so every entry
// may be a UNC path. Linear in the length of the list.
QString cleanDirectoryList(const QString &list);

// A raw list made usable: the macros replaced, then the list cleaned.
QString expandPathMacros(const QString &rawList, const QString &vcInstallDir,
                         const QString &vsInstallDir);

} // namespace fenwyn
