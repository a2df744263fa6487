// The Windows CE SDKs that one reading of WCE.VCPlatform.config found.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class QIODevice;

namespace fenwyn {

struct SdkEntry {
    QString platformName;
    QString pathList;    // directory lists in the form of the Windows PATH variable, as
    QString includeList; // the configuration writes them, until SdkCatalog::expanded
    QString libraryList;
    qint32 osMajorVersion = 0;
};

// Where and why the reader gave a malformed document up: the line it saw the error on
// (the first is 1) and the reader's own text for it.
struct XmlError {
    qint64 lineNumber = 0;
    QString text;
};

// What one reading of the configuration gives the run, which reports the error.
struct ScanResult {
    bool foundSdks = false; // read without an error, and it names at least one SDK
    std::optional<XmlError> xmlError;
};

class SdkCatalog {
public:
    // Finds the configuration through VCInstallDir and VSInstallDir and reads it.
    ScanResult scan();

    // The reader is handed pieces of at least this size, so that memory does not grow with
    // it and an endless or garbage file is given up at its first error.
    static constexpr qint64 kChunkSize = 64 * 1024;

    // The reading part of scan, on any device, reading `readSize` bytes at a time:
    // appends one entry per Platform element.
    ScanResult readConfiguration(QIODevice &device, qint64 readSize = kChunkSize);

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
