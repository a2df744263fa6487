// Feeds arbitrary bytes to the configuration reader, once in the chunk size the tool
// uses and once in small chunks, and checks that both readings, their errors included,
// agree and make sense.
#include "discovery/sdk_catalog.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

struct Reading {
    fenwyn::ScanResult result;
    QList<fenwyn::SdkEntry> entries;
};

Reading readIn(const QByteArray &document, qint64 chunkSize) {
    fenwyn::SdkCatalog catalog;
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    const fenwyn::ScanResult result = catalog.readConfiguration(device, chunkSize);
    return {result, catalog.sdks()};
}

bool sameEntry(const fenwyn::SdkEntry &a, const fenwyn::SdkEntry &b) {
    return a.platformName == b.platformName && a.pathList == b.pathList &&
           a.includeList == b.includeList && a.libraryList == b.libraryList &&
           a.osMajorVersion == b.osMajorVersion;
}

bool sameError(const std::optional<fenwyn::XmlError> &a, const std::optional<fenwyn::XmlError> &b) {
    if (!a || !b)
        return !a && !b;
    return a->lineNumber == b->lineNumber && a->text == b->text;
}

void check(bool property) {
    if (!property)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qint64 smallChunk = 1 + data[0] % 64;
    const QByteArray document(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Reading whole = readIn(document, fenwyn::SdkCatalog::kChunkSize);
    const Reading pieces = readIn(document, smallChunk);

    check(whole.result.foundSdks == pieces.result.foundSdks);
    check(sameError(whole.result.xmlError, pieces.result.xmlError));
    check(whole.entries.size() == pieces.entries.size());
    for (qsizetype i = 0; i < whole.entries.size(); ++i)
        check(sameEntry(whole.entries.at(i), pieces.entries.at(i)));
    // Success means entries and no error; an error is on a line of the document and says
    // something.
    if (whole.result.foundSdks)
        check(!whole.entries.isEmpty() && !whole.result.xmlError);
    if (whole.result.xmlError) {
        check(!whole.result.foundSdks);
        check(whole.result.xmlError->lineNumber >= 1);
        check(!whole.result.xmlError->text.isEmpty());
    }
    return 0;
}
