#include "app/sdk_selection.h"

#include "app/environment_script.h"
#include "host/host_files.h"
#include "messages/message_output.h"

namespace fenwyn {

namespace {

const char kDefaultSdkName[] = "Windows Mobile 5.0 Pocket PC SDK (ARMV4I)";
constexpr qint32 kOldestSupportedMajorVersion = 5;

void listSdks(const QList<SdkEntry> &entries) {
    debugLine("Available SDKs:");
    for (const SdkEntry &entry : entries)
        debugLine("SDK Name:", entry.platformName);
}

bool isComplete(const SdkEntry &entry) {
    return !entry.platformName.isEmpty() && !entry.pathList.isEmpty() &&
           !entry.includeList.isEmpty() && !entry.libraryList.isEmpty();
}

// What the printed settings may hold, a script line may not: cmd would read it otherwise.
// Says so, after the reason when only the script is refused, and gives true.
bool refusesSdk(const SdkEntry &entry, const SdkSettings &settings, const RunOptions &options) {
    if (isComplete(entry)) {
        if (!options.scriptFile)
            return false;
        const QString fault = cmdReadingFault(entry.platformName, settings);
        if (fault.isEmpty())
            return false;
        debugLine(toEightBit(fault).constData()); // no warning: it must not end the run first
    }
    printWarning("Selected SDK is not valid!");
    return true;
}

void printSettings(const SdkSettings &settings) {
    debugLine("Please set up your environment with the following paths:");
    for (const QString *setting :
         {&settings.pathSetting, &settings.includeSetting, &settings.librarySetting})
        debugLine(toEightBit(*setting).constData());
}

int writeSettingsScript(const RunOptions &options, const QString &sdkName,
                        const SdkSettings &settings) {
    // A name the host cannot spell exactly would open some other file.
    const std::optional<QString> fileName =
        hostFileNameOfWord(*options.scriptFile, options.scriptWordIndex);
    // An empty name (-script "%OUT%" with OUT unset) opens no file on any host.
    const ScriptResult result = fileName && !fileName->isEmpty()
                                    ? writeScript(*fileName, sdkName, settings)
                                    : ScriptResult::OpenFailed;
    switch (result) {
    case ScriptResult::Written:
        return kExitSuccess;
    case ScriptResult::OpenFailed:
        printWarning("Could not open target script file");
        return kExitFailure;
    case ScriptResult::WriteFailed:
        printWarning("Could not write target script file");
        return kExitFailure;
    }
    return kExitFailure;
}

} // namespace

const SdkEntry *findSdk(const QList<SdkEntry> &entries, const QString &name) {
    for (const SdkEntry &entry : entries) {
        if (entry.platformName == name)
            return &entry;
    }
    return nullptr;
}

int runSelection(const RunOptions &options) {
    SdkCatalog catalog;
    if (!catalog.scan()) {
        printWarning("Could not find any installed SDK, aborting!");
        return kExitFailure;
    }
    const QList<SdkEntry> entries = catalog.sdks();
    if (options.listMode) {
        listSdks(entries);
        return kExitSuccess;
    }
    QString sdkName = options.sdkName;
    if (sdkName.isEmpty()) {
        printWarning("No SDK specified: Defaulting to Windows Mobile 5.0 Pocket PC SDK");
        sdkName = QLatin1String(kDefaultSdkName);
    }
    const SdkEntry *entry = findSdk(entries, sdkName);
    if (entry == nullptr) {
        // A caller that goes on to run the script must not run an old one.
        printWarning("Could not find specified SDK: %s", toEightBit(sdkName).constData());
        return kExitFailure;
    }
    const SdkSettings settings = settingsOf(*entry);
    if (refusesSdk(*entry, settings, options))
        return kExitFailure;
    if (entry->osMajorVersion < kOldestSupportedMajorVersion)
        printWarning("Selected SDK is not officially supported and might not work");
    if (!options.scriptFile) {
        printSettings(settings);
        return kExitSuccess;
    }
    return writeSettingsScript(options, sdkName, settings);
}

} // namespace fenwyn
