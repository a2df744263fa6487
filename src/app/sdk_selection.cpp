#include "app/sdk_selection.h"

#include "app/environment_script.h"
#include "messages/message_output.h"

namespace fenwyn {

namespace {

constexpr qint32 kOldestSupportedMajorVersion = 5;

void listSdks(const QList<SdkEntry> &entries) {
    debugLine("Available SDKs:");
    for (const SdkEntry &entry : entries)
        debugLine("SDK Name:", entry.platformName);
}

// The SDK was found by a name that is never empty: its lists are what may be.
bool isComplete(const SdkEntry &sdk) {
    return !sdk.pathList.isEmpty() && !sdk.includeList.isEmpty() && !sdk.libraryList.isEmpty();
}

// What the printed settings may hold, a script line may not: cmd would read it otherwise.
// Says so, after the reason when only the script is refused, and gives true.
bool refusesSdk(const SdkEntry &sdk, const RunOptions &options) {
    if (isComplete(sdk)) {
        if (!options.scriptFile)
            return false;
        const QString fault = cmdReadingFault(sdk.platformName, sdk);
        if (fault.isEmpty())
            return false;
        debugLine(toEightBit(fault).constData()); // no warning: it must not end the run first
    }
    printWarning("Selected SDK is not valid!");
    return true;
}

void printSettings(const SdkEntry &sdk) {
    debugLine("Please set up your environment with the following paths:");
    debugLine(toEightBit(QLatin1String("PATH=") + sdk.pathList).constData());
    debugLine(toEightBit(QLatin1String("INCLUDE=") + sdk.includeList).constData());
    debugLine(toEightBit(QLatin1String("LIB=") + sdk.libraryList).constData());
}

// Said once the wait has lasted past what parallel runs of the tool explain.
void sayWaitFor(const CommandWord &scriptFile) {
    debugLine("Another program holds the script file, waiting for it:", scriptFile.text);
}

int writeSettingsScript(const CommandWord &scriptFile, const QString &sdkName,
                        const SdkEntry &sdk) {
    // A name the host cannot spell exactly would open some other file; an empty name
    // (-script "%OUT%" with OUT unset) opens no file on any host.
    const std::optional<QString> &fileName = scriptFile.fileName;
    const FileWriteResult result =
        fileName && !fileName->isEmpty()
            ? writeScript(*fileName, sdkName, sdk, [&](const QString &) { sayWaitFor(scriptFile); })
            : FileWriteResult::OpenFailed;
    switch (result) {
    case FileWriteResult::Written:
        return kExitSuccess;
    case FileWriteResult::OpenFailed:
        printWarning("Could not open target script file");
        return kExitFailure;
    case FileWriteResult::HeldTooLong:
        debugLine("Another program held the script file for", qint64(kLockWaitLimitMs / 1000),
                  "seconds:", scriptFile.text);
        break;
    case FileWriteResult::NameLost:
        debugLine("The script file was removed each time it was opened:", scriptFile.text);
        break;
    case FileWriteResult::WriteFailed:
        break;
    case FileWriteResult::Stopped:
        return kExitFailure; // the stop ends the run; it is no failure to report
    }
    printWarning("Could not write target script file");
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
        printWarning("No SDK specified: Defaulting to " FENWYN_DEFAULT_SDK_FAMILY);
        sdkName = QLatin1String(FENWYN_DEFAULT_SDK);
    }
    const SdkEntry *entry = findSdk(entries, sdkName);
    if (entry == nullptr) {
        // A caller that goes on to run the script must not run an old one.
        printWarning("Could not find specified SDK: %s", toEightBit(sdkName).constData());
        return kExitFailure;
    }
    const SdkEntry sdk = catalog.expanded(*entry);
    if (refusesSdk(sdk, options))
        return kExitFailure;
    if (sdk.osMajorVersion < kOldestSupportedMajorVersion)
        printWarning("Selected SDK is not officially supported and might not work");
    if (!options.scriptFile) {
        printSettings(sdk);
        return kExitSuccess;
    }
    return writeSettingsScript(*options.scriptFile, sdkName, sdk);
}

} // namespace fenwyn
