/*
 * Hands the lists of an SDK entry to the shared macro replacement, together with the installation
 * directories the catalog holds.
 */
#include "discovery/sdk_catalog.h"

#include "discovery/path_macros.h"

namespace fenwyn {

SdkEntry SdkCatalog::expanded(const SdkEntry &entry) const {
    SdkEntry usable = entry;
    usable.pathList = expandPathMacros(entry.pathList);
    usable.includeList = expandPathMacros(entry.includeList);
    usable.libraryList = expandPathMacros(entry.libraryList);
    return usable;
}

QString SdkCatalog::expandPathMacros(const QString &rawList) const {
    // The namespace must be spelled out: inside the class, the member of the same name hides the
    // free function.
    return fenwyn::expandPathMacros(rawList, vcInstallDir, vsInstallDir);
}

} // namespace fenwyn
