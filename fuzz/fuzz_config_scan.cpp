// Feeds arbitrary bytes to the configuration reader, once in the chunk size the tool
// uses and once in small chunks, and checks that both readings agree and make sense.
#include "discovery/sdk_catalog.h"
#include "stderr_capture.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

struct Reading {
    bool result;
    QList<fenwyn::SdkEntry> entries;
    std::string messages;
};

Reading readIn(const QByteArray &document, qint64 chunkSize) {
    fenwyn::SdkCatalog catalog;
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    StderrCapture capture;
    const bool result = catalog.readConfiguration(device, chunkSize);
    return {result, catalog.sdks(), capture.finish()};
}

bool sameEntry(const fenwyn::SdkEntry &a, const fenwyn::SdkEntry &b) {
    return a.platformName == b.platformName && a.pathList == b.pathList &&
           a.includeList == b.includeList && a.libraryList == b.libraryList &&
           a.osMajorVersion == b.osMajorVersion;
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

    check(whole.result == pieces.result);
    check(whole.messages == pieces.messages);
    check(whole.entries.size() == pieces.entries.size());
    for (qsizetype i = 0; i < whole.entries.size(); ++i)
        check(sameEntry(whole.entries.at(i), pieces.entries.at(i)));
    // Success means entries and silence; the only message is one XML error line.
    if (whole.result)
        check(!whole.entries.isEmpty() && whole.messages.empty());
    if (!whole.messages.empty()) {
        check(!whole.result);
        check(whole.messages.rfind("XML ERROR: ", 0) == 0);
        check(whole.messages.size() >= 4 &&
              whole.messages.compare(whole.messages.size() - 3, 3, "\" \n") == 0);
    }
    return 0;
}
