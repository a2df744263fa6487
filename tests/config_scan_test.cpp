#include "discovery/sdk_catalog.h"
#include "messages/message_output.h"

#include "code_units.h"
#include "long_text.h"
#include "qt_printers.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

struct Reading {
    bool result = false;
    QList<SdkEntry> entries;
    std::string messages;
};

// The line the run prints for the error, as the user sees it.
std::string xmlErrorLine(const XmlError &error) {
    return toEightBit(composeItems("XML ERROR:", error.lineNumber, ": ", error.text))
               .toStdString() +
           "\n";
}

Reading readDocument(const QByteArray &document, qint64 chunkSize = SdkCatalog::kChunkSize) {
    SdkCatalog catalog;
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    const ScanResult result = catalog.readConfiguration(device, chunkSize);
    Reading reading;
    reading.result = result.foundSdks;
    if (result.xmlError)
        reading.messages = xmlErrorLine(*result.xmlError);
    reading.entries = catalog.sdks();
    return reading;
}

QByteArray platform(const char *name, const char *major = "5") {
    return QByteArray("<Platform Name=\"x\"><Directories Include=\"$(VCInstallDir)inc\" "
                      "Library=\"$(VSInstallDir)lib\" Path=\"$(PATH)\"/><PlatformData>"
                      "<PlatformName>") +
           name + "</PlatformName><OSMajorVersion>" + major +
           "</OSMajorVersion><OSMinorVersion>01</OSMinorVersion>"
           "<OSMajorVersions>9</OSMajorVersions></PlatformData></Platform>";
}

QByteArray configuration(const QByteArray &platforms) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VCPlatformConfigurationFile "
           "Version=\"9.00\">\r\n" +
           platforms + "\r\n</VCPlatformConfigurationFile>\r\n";
}

TEST(ReadConfiguration, FillsOneEntryPerPlatformInFileOrder) {
    const Reading reading = readDocument(
        configuration(platform("Alpha") + "\r\n" + platform("Beta", "4") + platform("Alpha", "6")));
    EXPECT_TRUE(reading.result);
    EXPECT_EQ(reading.messages, "");
    ASSERT_EQ(reading.entries.size(), 3);
    const SdkEntry &first = reading.entries.at(0);
    EXPECT_EQ(first.platformName, QStringLiteral("Alpha"));
    // The lists as written: only the SDK chosen is expanded.
    EXPECT_EQ(first.includeList, QStringLiteral("$(VCInstallDir)inc"));
    EXPECT_EQ(first.libraryList, QStringLiteral("$(VSInstallDir)lib"));
    EXPECT_EQ(first.pathList, QStringLiteral("$(PATH)"));
    EXPECT_EQ(first.osMajorVersion, 5);
    EXPECT_EQ(reading.entries.at(1).platformName, QStringLiteral("Beta"));
    EXPECT_EQ(reading.entries.at(1).osMajorVersion, 4);
    EXPECT_EQ(reading.entries.at(2).platformName, QStringLiteral("Alpha"));
    EXPECT_EQ(reading.entries.at(2).osMajorVersion, 6);
}

TEST(ReadConfiguration, TakesNumbersOnlyWhenTheyAreWholeDecimals) {
    struct Case {
        const char *text;
        qint32 value;
    } cases[] = {
        {" 5\n", 5},
        {"\t-0\r\n", 0},
        {"", 0},
        {" ", 0},
        {"+", 0},
        {"- 5", 0},
        {"5 5", 0},
        {"\xa0"
         "5",
         0}, // a no-break space is not white space here
        {"5\xa0", 0},
        {"&#x663;", 0}, // nor is a digit of another script a digit
        {"+7", 7},
        {"#7", 0}, // a byte below '+' is no sign
        {"*7", 0},
        {"-3", -3},
        {"5.0", 0},
        {"five", 0},
        {"1,000", 0},
        {"0x10", 0},
        {"4294967296", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", 0},
        {"+2147483648", 0},
        {"-2147483647", -2147483647},
        {"-2147483649", 0},
        {"007", 7},
        {"1234567890", 1234567890},
        {"\t7\t", 7},       // a tab is the first of the white-space controls
        {"&#13;6&#13;", 6}, // a CR that reaches the parser is white space too
    };
    for (const Case &c : cases) {
        const Reading reading = readDocument(configuration(platform("N", c.text)));
        ASSERT_EQ(reading.entries.size(), 1) << printers::quoted(c.text);
        EXPECT_EQ(reading.entries.at(0).osMajorVersion, c.value) << printers::quoted(c.text);
    }
}

struct DocumentCase {
    const char *what;
    QByteArray document;
    bool result;
    std::vector<const char *> names;
    std::string messages;
};

void expectReading(const DocumentCase &c, qint64 chunkSize = SdkCatalog::kChunkSize) {
    const Reading reading = readDocument(c.document, chunkSize);
    EXPECT_EQ(reading.result, c.result) << c.what << " in chunks of " << chunkSize;
    EXPECT_EQ(reading.messages, c.messages) << c.what << " in chunks of " << chunkSize;
    ASSERT_EQ(reading.entries.size(), qsizetype(c.names.size())) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i)
        EXPECT_EQ(reading.entries.at(qsizetype(i)).platformName, QString::fromLatin1(c.names[i]))
            << c.what;
}

std::vector<DocumentCase> documentCases() {
    const QByteArray one = platform("One");
    const QByteArray two = platform("Two");
    return {
        {"empty file", "", false, {}, ""},
        {"no platform", "<VCPlatformConfigurationFile/>", false, {}, ""},
        {"cut inside the second platform",
         configuration(one + two).left(configuration(one).size() - 40 + 60),
         true,
         {"One"},
         ""},
        {"cut before any platform ends", configuration(one).left(80), false, {}, ""},
        {"tag mismatch after two platforms",
         "<R>\n" + one + "\n" + two + "\n<A>\n</B>\n</R>",
         false,
         {"One", "Two"},
         "XML ERROR: 5 :  \"Opening and ending tag mismatch.\" \n"},
        {"content after the root",
         "<R>" + one + "</R>\n<R/>",
         false,
         {"One"},
         "XML ERROR: 2 :  \"Extra content at end of document.\" \n"},
        {"a second root where a piece ends",
         "<R>" + one + "</R><R/>" + QByteArray(70000, ' '),
         false,
         {"One"},
         "XML ERROR: 1 :  \"Extra content at end of document.\" \n"},
        {"junk after the root",
         "<R>" + one + "</R>junk",
         false,
         {"One"},
         "XML ERROR: 1 :  \"Extra content at end of document.\" \n"},
        {"comments and instructions after the root",
         "<R>" + one + "</R><!-- c --> <?pi x?>\n",
         true,
         {"One"},
         ""},
        {"UTF-8 byte-order mark",
         "\xef\xbb\xbf<R>" + one + "</R>",
         false,
         {},
         "XML ERROR: 1 :  \"Start tag expected.\" \n"},
        {"a standalone document",
         "<?xml version=\"1.0\" standalone=\"yes\"?><R>" + one + "</R>",
         true,
         {"One"},
         ""},
        {"declared encoding is not applied",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><R>" + one + "</R>",
         true,
         {"One"},
         ""},
        {"bytes are ISO 8859-1",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><R>" + platform("caf\xe9 \xc3\xa9") + "</R>",
         true,
         {"caf\xe9 \xc3\xa9"},
         ""},
        {"element names keep their case",
         "<R><platform><PlatformName>a</PlatformName></platform><PLATFORM/></R>",
         false,
         {},
         ""},
        {"text elements keep their case",
         "<R><Platform><PlatformName>a</PlatformName><platformname>b</platformname></Platform></R>",
         true,
         {"a"},
         ""},
        {"names that only begin like the elements read, or differ in case",
         "<R><Platform><PlatformName>a</PlatformName><PlatformNames>b</PlatformNames><Platforms/>"
         "<platform/></Platform></R>",
         true,
         {"a"},
         ""},
        {"another element's text is not the name",
         "<R><Platform><PlatformName>a</PlatformName><X>b</X></Platform></R>",
         true,
         {"a"},
         ""},
        {"a self-closing platform", "<R><Platform/></R>", true, {""}, ""},
        {"platforms found at any depth", "<R><X><Y>" + one + "</Y></X></R>", true, {"One"}, ""},
        {"the later name wins",
         "<R><Platform><PlatformName>a</PlatformName><PlatformName>b</PlatformName></Platform></R>",
         true,
         {"b"},
         ""},
        {"a comment after the name is not its text",
         "<C><Platform><Directories Include=\"i\" Library=\"l\" Path=\"p\"/><PlatformName>A"
         "</PlatformName><!--B--></Platform></C>",
         true,
         {"A"},
         ""},
        {"nor is an instruction or a reference",
         "<!DOCTYPE C [<!ENTITY e SYSTEM 'x'>]><C><Platform><PlatformName>A</PlatformName>"
         "<?B?>&e;</Platform></C>",
         true,
         {"A"},
         ""},
        {"the later text token wins",
         "<R><Platform><PlatformName>a<!-- c -->b</PlatformName></Platform></R>",
         true,
         {"b"},
         ""},
        {"text after the end tag still belongs to the name",
         "<R><Platform><PlatformName>a</PlatformName>late<X/></Platform></R>",
         true,
         {"late"},
         ""},
        {"the spaces around a name belong to it",
         "<R><Platform><PlatformName> Spaced SDK </PlatformName></Platform></R>",
         true,
         {" Spaced SDK "},
         ""},
        {"white space does not replace the name",
         "<R><Platform><PlatformName>a</PlatformName>\r\n  <X/></Platform></R>",
         true,
         {"a"},
         ""},
        {"entities are resolved",
         "<R><Platform><PlatformName>A&amp;B &#xe9;</PlatformName></Platform></R>",
         true,
         {"A&B \xe9"},
         ""},
        {"nested platforms",
         "<R><Platform><PlatformName>outer</PlatformName><Platform><PlatformName>inner"
         "</PlatformName></Platform><PlatformName>after</PlatformName></Platform></R>",
         true,
         {"inner", "after"},
         ""},
        {"platform whose end tag never comes",
         "<R>" + one + "<Platform><PlatformName>x",
         true,
         {"One"},
         ""},
        {"document type declaration and comments are read past",
         "<!DOCTYPE R><!-- c --><R><?pi?>" + one + "</R>",
         true,
         {"One"},
         ""},
        {"entity expansion bomb",
         "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
         "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
         "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><R><PlatformName>&g;</PlatformName></R>",
         false,
         {},
         "XML ERROR: 1 :  \"Entity expands to more characters than the entity expansion limit.\" "
         "\n"},
        {"\"]]>\" in text",
         "<R><PlatformName>A]]>B</PlatformName></R>",
         false,
         {},
         "XML ERROR: 1 :  \"Sequence ']]>' not allowed in content.\" \n"},
        {"\"]]>\" in a text longer than a chunk",
         "<R><Platform><PlatformName>" + QByteArray(65520, 'x') + "]]>" + QByteArray(70000, 'y') +
             "</PlatformName></Platform></R>",
         false,
         {},
         "XML ERROR: 1 :  \"Sequence ']]>' not allowed in content.\" \n"},
        {"\"]]>\" across the end of the first piece",
         "<R>" + QByteArray(SdkCatalog::kChunkSize - 4, 'x') + "]]></R>",
         false,
         {},
         "XML ERROR: 1 :  \"Sequence ']]>' not allowed in content.\" \n"},
        {"line breaks inside a broken XML declaration",
         "<?xml \r\r\n\t\t\t<OSMinorVersion>1</OSMinorVersion>",
         false,
         {},
         "XML ERROR: 3 :  \"Expected 'version', but got '<'.\" \n"},
        {"NUL byte",
         "<R>" + one + QByteArray("\0</R>", 5),
         false,
         {"One"},
         "XML ERROR: 1 :  \"Unexpected ''.\" \n"},
    };
}

TEST(ReadConfiguration, FollowsTheTokensOfTheDocument) {
    for (const DocumentCase &c : documentCases())
        expectReading(c);
}

// The file is handed to the reader in pieces; where they are cut must change nothing.
TEST(ReadConfiguration, GivesTheSameResultWhateverTheChunkSize) {
    for (const DocumentCase &c : documentCases()) {
        for (qint64 chunkSize : {1, 2, 7, 64, 65536})
            expectReading(c, chunkSize);
    }
}

// A piece ends before the last '<' of what was read, so the first piece of these
// documents would end in the line breaks that follow a keyword; each must still count once.
TEST(ReadConfiguration, CountsTheLinesOfTheWholeDocumentWhereverAPieceEnds) {
    const QByteArray afterThePiece = QByteArray(70000, 'x');
    const QByteArray lineBreaks = "\r\r\n\t\n";
    struct Case {
        const char *what;
        QByteArray document;
        std::string messages;
    } cases[] = {
        {"an XML declaration without its version",
         "<?xml \r\r\n\t\t\t<OSMinorVersion>" + afterThePiece,
         "XML ERROR: 3 :  \"Expected 'version', but got '<'.\" \n"},
        {"a document type without its name", "<!DOCTYPE " + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected '[a-zA-Z]', but got '<'.\" \n"},
        {"a document type without its name, one line break", "<!DOCTYPE\n<x>" + afterThePiece,
         "XML ERROR: 2 :  \"Expected '[a-zA-Z]', but got '<'.\" \n"}, // one line break
        {"a system identifier left out", "<!DOCTYPE R SYSTEM " + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected ''' or '\"', but got '<'.\" \n"},
        {"an attribute default left out",
         "<!DOCTYPE R [<!ATTLIST a b NMTOKENS " + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected '#', ''', or '\"', but got '<'.\" \n"},
        {"a notation name left out",
         "<!DOCTYPE R [<!ENTITY e SYSTEM \"x\" NDATA" + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected '[a-zA-Z]', but got '<'.\" \n"},
        // white space after the keyword that fills more than a piece
        {"line breaks after the declaration, longer than a piece",
         "<?xml" + QByteArray(150000, '\n') + "<x>",
         "XML ERROR: 150001 :  \"Expected 'version', but got '<'.\" \n"},
        {"a CR and line breaks after the declaration, longer than a piece",
         "<?xml \r" + QByteArray(150000, '\n') + "<x>",
         "XML ERROR: 150001 :  \"Expected 'version', but got '<'.\" \n"},
        // a keyword that the end of the first piece cuts, with the white space after it
        {"a keyword cut by the end of the first piece",
         "<!DOCTYPE R" + QByteArray(65520, ' ') + "SYSTEM" + QByteArray(150000, '\n') + "<x>",
         "XML ERROR: 150001 :  \"Expected ''' or '\"', but got '<'.\" \n"},
        // the keyword and the white space after it fill the first piece exactly
        {"the declaration and white space filling the first piece",
         "<?xml" + QByteArray(SdkCatalog::kChunkSize - 5, ' ') + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected 'version', but got '<'.\" \n"},
        {"SYSTEM and white space filling the first piece",
         "<!DOCTYPE R SYSTEM" + QByteArray(SdkCatalog::kChunkSize - 18, ' ') + lineBreaks + "<x>" +
             afterThePiece,
         "XML ERROR: 4 :  \"Expected ''' or '\"', but got '<'.\" \n"},
        // the same line breaks after an attribute, where a piece may end inside them
        {"line breaks after an attribute", "<R a='1'" + lineBreaks + "<x>" + afterThePiece,
         "XML ERROR: 4 :  \"Expected '>' or '/', but got '<'.\" \n"},
        // a second root whose name ends in a digit or a byte above 0x7F, and a CR after it,
        // right where the first piece ends
        {"a second root named up to a digit",
         "<R>" + QByteArray(65524, 'y') + "</R><R0\r<x>" + QByteArray(100, 'z'),
         "XML ERROR: 2 :  \"Expected '>' or '/', but got '<'.\" \n"},
        {"a second root named up to a byte past ASCII",
         "<R>" + QByteArray(65524, 'y') + "</R><R\xe9\r<x>" + QByteArray(100, 'z'),
         "XML ERROR: 2 :  \"Expected '>' or '/', but got '<'.\" \n"},
    };
    for (const Case &c : cases) {
        for (qint64 readSize : {qint64(1000), SdkCatalog::kChunkSize}) {
            const Reading reading = readDocument(c.document, readSize);
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(readSize) +
                         " bytes at a time");
            EXPECT_FALSE(reading.result);
            EXPECT_EQ(reading.messages, c.messages);
        }
    }
}

// Padding shifts where the first piece ends over every byte of each tail: markup after
// the root element, inside a document type declaration and in content, keywords and
// names followed by white space and line breaks among it. Padding adds no line, so each
// document must read as it reads whole, padded a little.
TEST(ReadConfiguration, GivesTheAnswerOfTheWholeDocumentWhereverTheFirstPieceEnds) {
    const QByteArray lineBreaks = "\r\r\n\t\n";
    struct Case {
        const char *what;
        QByteArray head; // the padding goes between head and tail
        QByteArray tail;
    } cases[] = {
        {"a document type after the root", "<R>",
         "</R><!DOCTYPE R [<!ELEMENT R ANY><!ELEMENT e EMPTY" + lineBreaks + "<x>"},
        {"a second root after the root", "<R>", "</R><R1\r<x>"},
        // every kind of byte a name may end in, and a name of one letter
        {"a second root named up to a '9'", "<R>", "</R><R9\r<x>"},
        {"a second root named up to a '_'", "<R>", "</R><R_\r<x>"},
        {"a second root named up to a '.'", "<R>", "</R><R.\r<x>"},
        {"a second root named up to a '-'", "<R>", "</R><R-\r<x>"},
        {"a second root named up to a byte past ASCII", "<R>", "</R><R\xe9\r<x>"},
        // the first and last letters of each case, the first digit, the lowest byte past
        // ASCII a name may hold after its first, and such a byte as a whole name
        {"a second root named up to an 'a'", "<R>", "</R><Ra\r<x>"},
        {"a second root named up to a 'z'", "<R>", "</R><Rz\r<x>"},
        {"a second root named up to an 'A'", "<R>", "</R><RA\r<x>"},
        {"a second root named up to a 'Z'", "<R>", "</R><RZ\r<x>"},
        {"a second root named up to a '0'", "<R>", "</R><R0\r<x>"},
        {"a second root named up to a middle dot (0xB7)", "<R>", "</R><R\xb7\r<x>"},
        {"a second root named by the byte 0xE9 alone", "<R>", "</R><\xe9\r<x>"},
        {"a second root named by one letter", "<R>", "</R><S\r<x>"},
        {"a second root after white space, its name ending in 9", "<R>", "\r</R>\r<S9\r<x>"},
        {"a name right before markup after the root", "<R>", "</R><R1<x><!DOCTYPE R EMPTY<y>"},
        {"a name and white space after the root", "<R>", "</R><R a='1'" + lineBreaks + "<x>"},
        {"an instruction after the root", "<R>",
         "</R><?pi" + lineBreaks + "?><x" + lineBreaks + "<y>"},
        {"a comment and a second root after the root", "<R>",
         "</R><!-- c -->" + lineBreaks + "<S" + lineBreaks + "/>"},
        {"indented markup after the root", "<R>",
         "</R>\r\n\t<!-- c -->\r\n\t<?pi x?>\r\n<!DOCTYPE R [\r\n\t<!ELEMENT e EMPTY" + lineBreaks +
             "<x>"},
        {"keywords in a document type", "<!--",
         "--><!DOCTYPE R SYSTEM" + lineBreaks + "'x' [<!ELEMENT e EMPTY" + lineBreaks +
             "><!ATTLIST e a NMTOKENS" + lineBreaks + "#IMPLIED><!ENTITY n SYSTEM 'y' NDATA" +
             lineBreaks + "<x>"},
        {"a document type left open", "<!--",
         "--><!DOCTYPE R [<!ELEMENT R ANY><!ELEMENT e EMPTY" + lineBreaks + "<x>"},
        {"names and white space in content", "<R>",
         "<a b='1'" + lineBreaks + "c = '2'" + lineBreaks + "/><d" + lineBreaks + "></d" +
             lineBreaks + "><e" + lineBreaks + "<x>"},
        {"indented markup in content", "<R>",
         "\r\n\t<P a='1'\r\n\t\tb='2'>\r\n\t\t<Q>A B</Q>\r\n\t</P>\r\n\t<S" + lineBreaks + "<x>"},
        {"text and an end tag in content", "<R>",
         "<PlatformName>A B" + lineBreaks + "</PlatformName" + lineBreaks + "></S>"},
    };
    constexpr qsizetype kFirstPiece = SdkCatalog::kChunkSize;
    for (const Case &c : cases) {
        const std::string whole = readDocument(c.head + "yy" + c.tail).messages;
        ASSERT_NE(whole, "") << c.what; // each ends in an error whose line counts
        const qsizetype shortest = kFirstPiece - c.head.size() - c.tail.size() - 2;
        for (qsizetype padding = shortest; padding <= kFirstPiece - c.head.size(); ++padding) {
            const QByteArray document = c.head + QByteArray(padding, 'y') + c.tail;
            EXPECT_EQ(readDocument(document).messages, whole)
                << c.what << ", the first piece ending at byte "
                << kFirstPiece - c.head.size() - padding << " of the tail";
        }
    }
}

// The declared encoding is never applied, but QtCore 5's reader still looks the name up
// and refuses a document whose encoding it does not know; QtCore 6's reader does not.
// "de" is a name that Debian's QtCore 5 finds in ICU, whose converter for it is missing:
// QtCore then says so on its debug output, which must stay silent.
TEST(ReadConfiguration, AnUnknownDeclaredEncodingDependsOnTheQtRelease) {
    for (const char *encoding : {"x-no-such-encoding", "de"}) {
        const Reading reading =
            readDocument("<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>\n<R>" +
                         platform("One") + "</R>");
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        EXPECT_TRUE(reading.result) << encoding;
        EXPECT_EQ(reading.messages, "") << encoding;
        EXPECT_EQ(reading.entries.size(), 1) << encoding;
#else
        EXPECT_FALSE(reading.result) << encoding;
        EXPECT_EQ(reading.messages,
                  "XML ERROR: 1 :  \"Encoding " + std::string(encoding) + " is unsupported\" \n");
#endif
    }
}

// The reader never guesses an encoding from the first bytes: a document in UTF-16 or
// UTF-32 without a byte-order mark is read as ISO 8859-1 like any other, so its NUL
// bytes are refused, and a file of a few bytes is read as soon as it is there.
TEST(ReadConfiguration, NeverGuessesAnEncodingFromTheFirstBytes) {
    const QByteArray document = "<R>" + platform("One") + "</R>";
    const std::string nulAfterTheFirstByte =
        "XML ERROR: 1 :  \"Expected '?', '!', or '[a-zA-Z]', but got ''.\" \n";
    const std::string notMarkup = "XML ERROR: 1 :  \"Start tag expected.\" \n";
    struct Case {
        const char *what;
        QByteArray document;
        std::string messages;
    } cases[] = {
        {"UTF-16, little-endian", inCodeUnits(document, 2, false), nulAfterTheFirstByte},
        {"UTF-16, big-endian", inCodeUnits(document, 2, true), notMarkup},
        {"UTF-32, little-endian", inCodeUnits(document, 4, false), nulAfterTheFirstByte},
        {"UTF-32, big-endian", inCodeUnits(document, 4, true), notMarkup},
        {"one byte", "x", notMarkup},
        {"three bytes", "xyz", notMarkup},
        {"one high byte", "\x87", notMarkup},
        {"two bytes of markup", "<>",
         "XML ERROR: 1 :  \"Expected '?', '!', or '[a-zA-Z]', but got '>'.\" \n"},
    };
    for (const Case &c : cases) {
        const Reading reading = readDocument(c.document);
        EXPECT_FALSE(reading.result) << c.what;
        EXPECT_TRUE(reading.entries.isEmpty()) << c.what;
        EXPECT_EQ(reading.messages, c.messages) << c.what;
    }
}

// QtCore 5's reader refuses a name longer than 4096 characters (a prefix counted with
// its colon) with a message of its own; QtCore 6's reads on, finds some other error or
// none, and can then miss a mismatched end tag. Names of 4096 characters read on both.
TEST(ReadConfiguration, ANameLongerThan4096CharactersDependsOnTheQtRelease) {
    const QByteArray longest = "r" + QByteArray(4095, 'a');
    const QByteArray tooLong = longest + "a";
    const QByteArray one = platform("One");
    for (const QByteArray &document :
         {"<R>" + one + "<" + longest + " " + longest + "='1'></" + longest + "></R>",
          "<!DOCTYPE " + longest + "><R>" + one + "<?" + longest + " x?></R>"}) {
        SCOPED_TRACE(long_text::excerpt(document.toStdString()));
        const Reading reading = readDocument(document);
        EXPECT_TRUE(reading.result);
        EXPECT_EQ(reading.messages, "");
    }
    struct Case {
        const char *what;
        QByteArray document;
        int line;                // of QtCore 5's error
        std::string qt6Messages; // none: QtCore 6 finds the platform
    } cases[] = {
        {"element", "<R>" + one + "<" + tooLong + "/></R>", 1,
         "XML ERROR: 1 :  \"Opening and ending tag mismatch.\" \n"},
        {"attribute", "<R>\n" + one + "\n<X " + tooLong + "='1'/></R>", 3,
         "XML ERROR: 3 :  \"Expected '=', but got '''.\" \n"},
        {"mismatched end tag", "<R>" + one + "</" + tooLong + ">", 1, ""},
        {"instruction target", "<R>" + one + "<?" + tooLong + " x?></R>", 1,
         "XML ERROR: 1 :  \"Expected ' ' or '?', but got '[a-zA-Z]'.\" \n"},
        {"DOCTYPE name", "<!DOCTYPE " + tooLong + "><R>" + one + "</R>", 1,
         "XML ERROR: 1 :  \"Expected ' ', '>', or '[', but got '<'.\" \n"},
        {"prefix and colon", "<R>" + one + "<" + longest + ":x xmlns:" + longest + "='u'/></R>", 1,
         "XML ERROR: 1 :  \"Invalid XML name.\" \n"},
    };
    for (const Case &c : cases) {
        const Reading reading = readDocument(c.document);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        EXPECT_EQ(reading.result, c.qt6Messages.empty()) << c.what;
        EXPECT_EQ(reading.messages, c.qt6Messages) << c.what;
#else
        EXPECT_FALSE(reading.result) << c.what;
        EXPECT_EQ(reading.messages, "XML ERROR: " + std::to_string(c.line) +
                                        " :  \"Length of XML attribute name exceeds "
                                        "implementation limits (4KiB characters).\" \n")
            << c.what;
#endif
    }
}

TEST(ReadConfiguration, DirectoriesSetAllThreeListsEachTime) {
    const Reading reading =
        readDocument("<R><Platform><Directories Include=\"a\"/></Platform>"
                     "<Platform><Directories Include=\"a\" Library=\"b\" Path=\"c\"/>"
                     "<Directories Include=\"y\" Library=\"z\"/><DirectoriesX Include=\"w\"/>"
                     "<PlatformName>n</PlatformName>"
                     "<OSMajorVersion>5</OSMajorVersion><OSMinorVersion>2</OSMinorVersion>"
                     "</Platform><Platform/></R>");
    ASSERT_EQ(reading.entries.size(), 3);
    EXPECT_EQ(reading.entries.at(0).includeList, QStringLiteral("a"));
    EXPECT_EQ(reading.entries.at(0).libraryList, QString());
    EXPECT_EQ(reading.entries.at(0).pathList, QString());
    EXPECT_EQ(reading.entries.at(1).includeList, QStringLiteral("y"));
    EXPECT_EQ(reading.entries.at(1).libraryList, QStringLiteral("z"));
    EXPECT_EQ(reading.entries.at(1).pathList, QString());
    // A new Platform starts from nothing, whatever the one before it held.
    const SdkEntry &fresh = reading.entries.at(2);
    EXPECT_EQ(fresh.platformName, QString());
    EXPECT_EQ(fresh.includeList, QString());
    EXPECT_EQ(fresh.libraryList, QString());
    EXPECT_EQ(fresh.pathList, QString());
    EXPECT_EQ(fresh.osMajorVersion, 0);
}

} // namespace
