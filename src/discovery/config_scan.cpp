// Reading WCE.VCPlatform.config: finding it, and walking its XML tokens into entries.
#include "discovery/sdk_catalog.h"

#include "discovery/path_macros.h"
#include "host/host_files.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <limits>

namespace fenwyn {

namespace {

QString environmentValue(const char *name) {
    return QString::fromLatin1(qgetenv(name));
}

bool isAsciiSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A decimal integer of ASCII digits, with ASCII white space around it and an optional
// sign; anything else, or a value outside 32 bits, is 0. Written out rather than left to
// QString::toInt, whose idea of white space differs between QtCore 5 and 6.
qint32 integerValue(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isAsciiSpace(text.at(end - 1).unicode()))
        --end;
    const bool negative = begin < end && text.at(begin) == QLatin1Char('-');
    if (begin < end && (negative || text.at(begin) == QLatin1Char('+')))
        ++begin;
    if (begin == end)
        return 0;
    qint64 magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t digit = text.at(i).unicode();
        if (digit < u'0' || digit > u'9')
            return 0;
        magnitude = magnitude * 10 + (digit - u'0');
        if (magnitude > qint64(1) << 31)
            return 0;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    return value > std::numeric_limits<qint32>::max() ? 0 : qint32(value);
}

// The configuration as the reader is handed it: read from the device in pieces and
// decoded as ISO 8859-1, whatever the document declares.
struct ConfigurationSource {
    QIODevice &device;
    qint64 readSize;
    QByteArray pending; // read, but not handed to the reader yet
    bool exhausted = false;
    char lastHanded = 0; // the last byte of the piece handed before
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The reader takes a keyword that needs white space after it ("<?xml", "<!DOCTYPE",
// "SYSTEM", ...) together with that white space; when its data ends inside it, it reads
// it all again with the next piece and counts its line breaks twice. Every such keyword
// ends in a letter, so a piece that would end in white space after a letter ends before
// that white space instead; 0 when that leaves nothing.
qsizetype endBeforeSpaceAfterLetter(const QByteArray &pending, qsizetype end, char lastHanded) {
    qsizetype spaceStart = end;
    while (spaceStart > 0 && isXmlSpace(pending.at(spaceStart - 1)))
        --spaceStart;
    if (spaceStart == end)
        return end;
    const char before = spaceStart > 0 ? pending.at(spaceStart - 1) : lastHanded;
    return isAsciiLetter(before) ? spaceStart : end;
}

// A byte that may be part of an XML name: the reader may take a name or keyword that
// white space follows, and the data ends in, for one that goes on in the next piece.
bool isNameByte(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
           c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether a piece may end right before the '<' at `markup`: unless white space after a
// name or keyword comes before it.
bool mayEndBefore(const QByteArray &pending, qsizetype markup) {
    qsizetype spaceStart = markup;
    while (spaceStart > 0 && isXmlSpace(pending.at(spaceStart - 1)))
        --spaceStart;
    return spaceStart == markup || (spaceStart > 0 && !isNameByte(pending.at(spaceStart - 1)));
}

// The last '<' of `pending` that a piece may end before; 0 when there is none past the
// first byte.
qsizetype lastMarkupToEndBefore(const QByteArray &pending) {
    for (qsizetype markup = pending.lastIndexOf('<'); markup > 0;
         markup = pending.lastIndexOf('<', markup - 1)) {
        if (mayEndBefore(pending, markup))
            return markup;
    }
    return 0;
}

// The reader has quirks where its data ends inside a construct (a "]]>" in text goes
// unseen, line breaks after a keyword are counted twice, and after the root element it
// ends the document at a name or keyword and reads the rest as something new). So it is
// handed pieces of at least kChunkSize bytes read, however the device delivers them, each
// ending right before the last '<' that white space after a name does not come before:
// whatever lies before such a '<' is whole constructs, or text. Only a construct longer
// than that is cut, never right after a ']' nor in white space after a letter. 0 when the
// piece cannot end yet: all it holds is such white space.
qsizetype pieceEnd(const QByteArray &pending, char lastHanded) {
    const qsizetype markup = lastMarkupToEndBefore(pending);
    if (markup > 0)
        return markup;
    qsizetype end = pending.size();
    for (int held = 0; held < 2 && end > 1 && pending.at(end - 1) == ']'; ++held)
        --end;
    return endBeforeSpaceAfterLetter(pending, end, lastHanded);
}

// Reads until `pending` holds at least `size` bytes or the file has nothing more.
void readAtLeast(ConfigurationSource &source, qsizetype size) {
    while (!source.exhausted && source.pending.size() < size) {
        const QByteArray more = source.device.read(source.readSize);
        source.exhausted = more.isEmpty();
        source.pending += more;
    }
}

// Where the next piece ends; 0 when the file has nothing more to give.
qsizetype nextPieceEnd(ConfigurationSource &source) {
    readAtLeast(source, SdkCatalog::kChunkSize);
    for (;;) {
        if (source.exhausted)
            return source.pending.size();
        const qsizetype end = pieceEnd(source.pending, source.lastHanded);
        if (end > 0)
            return end;
        // Twice as much each time, so that looking again is linear in the run in all.
        readAtLeast(source, 2 * source.pending.size());
    }
}

// False once the file has nothing more to give.
bool feedNextPiece(ConfigurationSource &source, QXmlStreamReader &reader) {
    const qsizetype end = nextPieceEnd(source);
    if (end == 0)
        return false;
    reader.addData(QString::fromLatin1(source.pending.constData(), end));
    source.lastHanded = source.pending.at(end - 1);
    source.pending.remove(0, end);
    return true;
}

// The reader cannot tell the end of the data it was given from the end of the file:
// it asks for more inside the document, and may end it early right after the root
// element closes. Either way, more of the file lets it go on.
bool wantsMoreData(const QXmlStreamReader &reader, QXmlStreamReader::TokenType token) {
    return token == QXmlStreamReader::EndDocument ||
           reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

// The last start tag, as far as its character data matters; end tags leave it.
enum class TextElement { Other, PlatformName, OSMajorVersion };

struct ScanState {
    TextElement element = TextElement::Other;
    SdkEntry entry;
};

TextElement textElementNamed(QStringView name) {
    if (name == QLatin1String("PlatformName"))
        return TextElement::PlatformName;
    if (name == QLatin1String("OSMajorVersion"))
        return TextElement::OSMajorVersion;
    return TextElement::Other;
}

// The lists as the configuration writes them: only the SDK chosen is expanded.
void readStartTag(const QXmlStreamReader &reader, ScanState &state) {
    const QStringView name = reader.name();
    state.element = textElementNamed(name);
    if (name == QLatin1String("Platform")) {
        state.entry = SdkEntry();
    } else if (name == QLatin1String("Directories")) {
        const QXmlStreamAttributes attributes = reader.attributes();
        state.entry.includeList = attributes.value(QLatin1String("Include")).toString();
        state.entry.libraryList = attributes.value(QLatin1String("Library")).toString();
        state.entry.pathList = attributes.value(QLatin1String("Path")).toString();
    }
}

void readCharacters(const QXmlStreamReader &reader, ScanState &state) {
    if (state.element == TextElement::Other || reader.isWhitespace())
        return;
    if (state.element == TextElement::PlatformName)
        state.entry.platformName = reader.text().toString();
    else
        state.entry.osMajorVersion = integerValue(reader.text());
}

} // namespace

ScanResult SdkCatalog::readConfiguration(QIODevice &device, qint64 readSize) {
    // QtCore 5 looks the declared encoding up, and built with ICU it writes a debug line
    // when ICU knows the name but has no converter for it ("de"). Fenwyn writes nothing
    // through Qt's debug output, so none of it is shown.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    ConfigurationSource source{device, readSize, QByteArray()};
    // Made from a string, the reader decodes what addData(QString) gives it as the UTF-8
    // it is; made empty, QtCore 5's reader would wait for four bytes and then guess the
    // encoding from them, taking '<' followed by NUL for UTF-16 or UTF-32.
    QXmlStreamReader reader{QString()};
    ScanState state;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (wantsMoreData(reader, token) && feedNextPiece(source, reader))
            continue;
        if (token == QXmlStreamReader::StartElement)
            readStartTag(reader, state);
        else if (token == QXmlStreamReader::EndElement &&
                 reader.name() == QLatin1String("Platform"))
            entryList.append(state.entry);
        else if (token == QXmlStreamReader::Characters)
            readCharacters(reader, state);
        if (reader.atEnd())
            break;
    }
    const QXmlStreamReader::Error error = reader.error();
    if (error != QXmlStreamReader::NoError &&
        error != QXmlStreamReader::PrematureEndOfDocumentError) {
        return ScanResult{false, XmlError{reader.lineNumber(), reader.errorString()}};
    }
    return ScanResult{!entryList.isEmpty(), std::nullopt};
}

ScanResult SdkCatalog::scan() {
    entryList.clear();
    const QString vcInstallValue = environmentValue("VCInstallDir");
    const QString vsInstallValue = environmentValue("VSInstallDir");
    vcInstallDir = installDirectory(vcInstallValue);
    vsInstallDir = installDirectory(vsInstallValue);
    if (vcInstallValue.isEmpty() || vsInstallValue.isEmpty())
        return ScanResult();
    const std::optional<QString> installPath = hostPath(vcInstallDir);
    if (!installPath)
        return ScanResult(); // no name on this host reaches the directory that was named
    QDir packagesDir(*installPath);
    if (!packagesDir.cd(QStringLiteral("vcpackages")))
        return ScanResult();
    const QString configPath =
        packagesDir.absoluteFilePath(QStringLiteral("WCE.VCPlatform.config"));
    if (!QFile::exists(configPath))
        return ScanResult();
    QFile config(configPath);
    if (!config.open(QIODevice::ReadOnly))
        return ScanResult();
    return readConfiguration(config); // the file closes when `config` goes
}

} // namespace fenwyn
