// The Windows CE SDKs that one reading of WCE.VCPlatform.config found.
#pragma once

#include <QList>
#include <QString>

class QIODevice;

namespace fenwyn {

struct SdkEntry {
    QString platformName;
    QString pathList;    // directory lists in the form of the Windows PATH variable, as
    QString includeList; // the configuration writes them, until SdkCatalog::expanded
    QString libraryList;
    qint32 osMajorVersion = 0;
};

class SdkCatalog {
public:
    // Finds the configuration through VCInstallDir and VSInstallDir and reads it.
    // True when it was read without an error and names at least one SDK.
    bool scan();

    // The reader is handed pieces of at least this size, so that memory does not grow with
    // it and an endless or garbage file is given up at its first error.
    static constexpr qint64 kChunkSize = 64 * 1024;

    // The reading part of scan, on any device, reading `readSize` bytes at a time:
    // appends one entry per Platform element. Writes the XML error line for a
    // malformed document.
    bool readConfiguration(QIODevice &device, qint64 readSize = kChunkSize);

    QList<SdkEntry> sdks() const { return entryList; }

    // The entry with its three lists made usable with the installation directories that
    // scan found.
    SdkEntry expanded(const SdkEntry &entry) const;

    // A list made usable with those directories (see expandPathMacros in path_macros.h).
    QString expandPathMacros(const QString &rawList) const;

private:
    QList<SdkEntry> entryList;
    QString vcInstallDir; // each the variable's value followed by one '\'
    QString vsInstallDir;
};

} // namespace fenwyn
