#include "discovery/sdk_catalog.h"

#include "discovery/path_macros.h"

namespace fenwyn {

void SdkCatalog::setInstallDirectories(const QString &vcInstallValue,
                                       const QString &vsInstallValue) {
    vcInstallDir = vcInstallValue + QLatin1Char('\\');
    vsInstallDir = vsInstallValue + QLatin1Char('\\');
}

QString SdkCatalog::expandPathMacros(const QString &rawList) const {
    return cleanDirectoryList(replacePathMacros(rawList, vcInstallDir, vsInstallDir));
}

} // namespace fenwyn
