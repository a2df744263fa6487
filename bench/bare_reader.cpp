// The floor for a scan: the file in 64 KiB chunks, decoded as ISO 8859-1, handed to
// QXmlStreamReader, every token read and nothing kept.
#include <QFile>
#include <QXmlStreamReader>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QXmlStreamReader reader;
    qint64 tokens = 0;
    while (!reader.atEnd() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        reader.readNext();
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            const QByteArray chunk = file.read(64 * 1024);
            if (chunk.isEmpty())
                break;
            reader.addData(QString::fromLatin1(chunk));
            continue;
        }
        ++tokens;
    }
    return tokens > 0 ? 0 : 1;
}
