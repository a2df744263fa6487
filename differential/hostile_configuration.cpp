/*
 * Makes configuration documents out of random fragments, some well-formed and some damaged on
 * purpose. hostileConfiguration() joins a declaration, a document type and platforms, then
 * distorts the finished bytes in several optional stages, while cmdConfiguration() keeps a plain
 * structure and varies only names, lists and versions. Both return the document together with an
 * SDK name to ask for. All choices draw from the generator the caller passes in, so a draw added,
 * removed or moved changes the documents that a seed gives.
 */
#include "hostile_configuration.h"

#include "code_units.h"

#include <iterator>

namespace {

// A number in [0, bound).
int below(std::mt19937 &random, int bound) {
    // `bound` must be positive, since zero would divide by zero. A bound of 3 gives 0, 1 or 2.
    return int(random() % unsigned(bound));
}

bool oneIn(std::mt19937 &random, int chances) {
    return below(random, chances) == 0;
}

// Taking the array by reference lets the compiler deduce its length, so an entry added to a table
// takes part without a count to update.
template <typename T, size_t N> const T &pick(std::mt19937 &random, const T (&choices)[N]) {
    return choices[below(random, int(N))];
}

// These go into the declaration only. No step converts the document to the encoding named, so the
// declaration and the actual bytes can disagree.
const char *const kEncodingNames[] = {
    "utf-8",
    "UTF-8",
    "utf8",
    "UTF-16",
    "UTF-16LE",
    "UTF-16BE",
    "UTF-32",
    "UTF-32LE",
    "ISO-8859-1",
    "latin1",
    "ISO-8859-15",
    "windows-1252",
    "cp1252",
    "US-ASCII",
    "ascii",
    "Shift_JIS",
    "EUC-JP",
    "ISO-2022-JP",
    "GB2312",
    "GBK",
    "GB18030",
    "Big5",
    "EUC-KR",
    "KOI8-R",
    "KOI8-U",
    "IBM437",
    "IBM850",
    "macintosh",
    "TIS-620",
    "UTF-7",
    "x-no-such-encoding",
    "x-user-defined",
    "unicode",
    "ucs-2",
    "ISO-10646-UCS-2",
    "windows-31j",
    "CP932",
    "csShiftJIS",
    "hz-gb-2312",
    "1nvalid",
    "a b",
    "",
};

// Bytes that change how a document reads around them.
const char *const kOddBytes[] = {
    "\r",       "\n",          "\r\n",      "\t",     " ",          "]]>",          "]]",
    "]",        "<",           ">",         "&",      "&amp;",      "&#13;",        "&#x0;",
    "&e;",      "&undefined;", "\"",        "'",      "=",          "<!--",         "-->",
    "<?",       "?>",          "<![CDATA[", "<?xml ", "<!DOCTYPE ", "\xef\xbb\xbf", "\xff\xfe",
    "\xfe\xff", "\x80",        "\xa0",      "\xe9",   "\xc3\xa9",   "\xff",         "\x1a",
    "\x01",
};

QByteArray oddBytes(std::mt19937 &random) {
    // The NUL byte needs a branch of its own: the table holds C strings, which end at the first
    // NUL.
    if (oneIn(random, 8))
        return QByteArray(1, '\0');
    return pick(random, kOddBytes);
}

QByteArray lineBreak(std::mt19937 &random) {
    static const char *const breaks[] = {"\r\n", "\n", "\r", "\r\r\n", " ", "\t\t", ""};
    return pick(random, breaks);
}

// `length` counts draws, not bytes: an ampersand may come out as the five bytes of its reference,
// so the text can be longer.
QByteArray textOf(std::mt19937 &random, int length) {
    static const char alphabet[] = "abcXYZ 09_-.()&;#x\xe9\xa0\xff\r\n\t";
    QByteArray text;
    for (int i = 0; i < length; ++i) {
        // sizeof includes the terminating NUL; subtracting one keeps it out of the draw.
        const char c = alphabet[below(random, int(sizeof alphabet) - 1)];
        // Half of the ampersands stay bare, which can leave a broken reference in the text.
        text += c == '&' ? QByteArray(oneIn(random, 2) ? "&amp;" : "&") : QByteArray(1, c);
    }
    return text;
}

// What cmd may read otherwise than written, as an attribute or a name spells it: its
// references, specials, quotes, line ends and bytes a double-byte code page pairs.
QByteArray cmdText(std::mt19937 &random, int tokens) {
    // Rare ones: each would mask what follows it on the line.
    static const char *const rare[] = {
        "%DATE%", "%CD%",  "%",     "%%",    "%1",   "%~dp0", "%A B%",
        "&lt;",   "&gt;",  "&#13;", "&#10;", "\x1a", "..\\",  "$(VCInstallDir)",
        "\xff",   "%Lib%", "%path%"};
    // Seven tokens in eight come from this table. Neither table holds a raw quote, a less-than
    // sign or a bare ampersand, as these would end or break the attribute the text is put in.
    static const char *const common[] = {"a",    ";",    "\\",        "&quot;", "%PATH%",
                                         "\xe9", "\x81", "&amp;",     "^",      "|",
                                         " ",    "C:",   "%INCLUDE%", "$(PATH)"};
    QByteArray text;
    for (int i = 0; i < tokens; ++i)
        text += oneIn(random, 8) ? pick(random, rare) : pick(random, common);
    return text;
}

// SDK names as an element's text gives them back, so that -sdk finds them.
const char *const kCmdNames[] = {"R%CD%D", "A^B",    "50%",     "x\"y",    "a|b",
                                 "\xe9\"", "%PATH%", "a\x81^b", "Sdk One", "R&amp;D"};

// A directory list: ordinary text, or what cmd reads otherwise.
QByteArray listText(std::mt19937 &random, int length) {
    // The same number means characters drawn for one kind of text and tokens for the other.
    return oneIn(random, 2) ? textOf(random, length) : cmdText(random, length);
}

// A name near the length where readers set a limit, or an ordinary one.
QByteArray nameOf(std::mt19937 &random) {
    // The long names have 4091 to 4102 characters, and so fall on both sides of 4096.
    if (oneIn(random, 40))
        return "n" + QByteArray(4090 + below(random, 12), 'a');
    static const char *const names[] = {"R", "X", "a:b", "Platform", "PlatformName", "_x-1.2"};
    return pick(random, names);
}

QByteArray declaration(std::mt19937 &random) {
    switch (below(random, 6)) {
    case 0:
        return "";
    case 1:
        return "<?xml version=\"1.0\"?>" + lineBreak(random);
    case 2:
        return "<?xml" + lineBreak(random) + " version='1.0'" + lineBreak(random) + "encoding='" +
               pick(random, kEncodingNames) + "'?>";
    // XML allows only "yes" or "no" for standalone, so "maybe" makes the declaration invalid.
    case 3:
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(pick(random, kEncodingNames)) +
               "\" standalone=\"" + (oneIn(random, 2) ? "yes" : "maybe") + "\"?>\r\n";
    // A declaration left unclosed, with a stray "<" just before whatever the document continues
    // with.
    case 4:
        return "<?xml " + lineBreak(random) + lineBreak(random) + "<";
    default:
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(pick(random, kEncodingNames)) +
               "\"?>" + lineBreak(random);
    }
}

QByteArray doctype(std::mt19937 &random) {
    if (!oneIn(random, 4))
        return "";
    QByteArray subset;
    // The subset declares the entity e that "&e;" among the odd bytes refers to, so that reference
    // is defined in some documents and undefined in others. Entity f is unparsed and relies on
    // notation n, which is declared only after it.
    if (oneIn(random, 2))
        subset = " [<!ENTITY e \"" + textOf(random, below(random, 12)) + "\">" +
                 "<!ENTITY f SYSTEM \"x\" NDATA n><!ATTLIST Platform Name CDATA #IMPLIED>" +
                 lineBreak(random) + "<!ELEMENT R ANY><!NOTATION n SYSTEM \"y\">]";
    return "<!DOCTYPE " + nameOf(random) + lineBreak(random) + subset + ">" + lineBreak(random);
}

// `name` is inserted as it stands, so markup in it takes effect and a caller wanting a literal
// ampersand must pass the reference. The Name attribute gets unrelated random text.
QByteArray platform(std::mt19937 &random, const QByteArray &name) {
    // -2147483649 is one below the smallest signed 32-bit integer; others test white space, a
    // hexadecimal form and a carriage return given as a reference.
    static const char *const versions[] = {"5", "4", " 6 ", "-2147483649", "0x5", "", "5&#13;"};
    QByteArray platform = "<Platform Name=\"" + textOf(random, 4) + "\">" + lineBreak(random) +
                          "<Directories Include=\"$(VCInstallDir)inc;" + listText(random, 6) +
                          "\" Library=\"$(VSInstallDir)lib" + listText(random, 3) +
                          "\" Path=\"$(PATH);" + listText(random, 5) + "\"/>" + lineBreak(random) +
                          "<PlatformData><PlatformName>" + name + "</PlatformName>";
    platform += "<OSMajorVersion>" + QByteArray(pick(random, versions)) + "</OSMajorVersion>";
    if (oneIn(random, 5))
        platform += "<![CDATA[" + textOf(random, 8) + "]]>";
    if (oneIn(random, 5))
        platform += "<!-- " + textOf(random, 8) + " --><?pi " + textOf(random, 4) + "?>";
    // The three names are drawn separately, so the start and end tags match only by chance.
    if (oneIn(random, 8))
        platform += "<" + nameOf(random) + " " + nameOf(random) + "='1'></" + nameOf(random) + ">";
    return platform + "</PlatformData></Platform>" + lineBreak(random);
}

// Odd bytes right around each 64 KiB boundary, where the reader's pieces end.
void spliceAtPieceBoundaries(std::mt19937 &random, QByteArray &document) {
    // The offset runs from 4 bytes before the boundary to 4 after it: 65532 to 65540 for the
    // first. Going upwards matters, since an insertion shifts all that follows and would move a
    // later boundary's bytes away had they been placed first.
    for (int boundary = 65536; boundary < document.size(); boundary += 65536)
        document.insert(boundary - 4 + below(random, 9), oddBytes(random));
}

void mutate(std::mt19937 &random, QByteArray &document) {
    // One to four edits. The emptiness check comes before each, because removals can use up the
    // document and below() needs a positive bound.
    for (int edits = 1 + below(random, 4); edits > 0 && !document.isEmpty(); --edits) {
        const int at = below(random, int(document.size()));
        switch (below(random, 3)) {
        case 0:
            document[at] = char(random());
            break;
        case 1:
            // Takes out 0 to 15 bytes, so this edit may change nothing; near the end it removes
            // just what is left.
            document.remove(at, below(random, 16));
            break;
        default:
            document.insert(at, oddBytes(random));
        }
    }
}

// Each byte as a code unit of UTF-16 or UTF-32, in either byte order, without a mark.
QByteArray inWideUnits(std::mt19937 &random, const QByteArray &document) {
    const int unitSize = oneIn(random, 2) ? 2 : 4;
    const bool bigEndian = oneIn(random, 2);
    return inCodeUnits(document, unitSize, bigEndian);
}

// Elements around the platforms, content after the root, an end tag left out.
QByteArray structured(std::mt19937 &random, QByteArray body) {
    // Up to two wrappers. Each closes with "</X>" whatever name opened it, so it is balanced only
    // when nameOf() gave "X".
    for (int depth = below(random, 3); depth > 0; --depth)
        body = "<" + nameOf(random) + ">" + body + "</X>";
    static const char *const after[] = {
        "",     "<!-- c -->", "<?pi x?>",      "junk",   "<R/>",
        "</R>", "&amp;",      "<![CDATA[x]]>", "\r\n\t", "<Platform><PlatformName>Late"};
    body += pick(random, after);
    if (oneIn(random, 6)) {
        // Finds the last end tag, which may be one just appended rather than the root's. The
        // length covers its closing bracket: "</X>" at 100 has the bracket at 103, so 4 bytes go.
        const int end = int(body.lastIndexOf("</"));
        if (end > 0)
            body.remove(end, int(body.indexOf('>', end) - end + 1));
    }
    return body;
}

} // namespace

HostileConfiguration cmdConfiguration(std::mt19937 &random) {
    HostileConfiguration configuration;
    QByteArray document = "<VCPlatformConfigurationFile Version=\"9.00\">\r\n";
    for (int count = 1 + below(random, 3); count > 0; --count) {
        // Most names clean, so that what the lists break shows.
        QByteArray name = oneIn(random, 3) ? QByteArray(pick(random, kCmdNames)) : "Sdk One";
        // Each pass overwrites the name, so the last platform is the one asked for. The reference
        // is decoded here because the name must be what a reader returns, and this is the only
        // entry in the table that has one.
        configuration.sdkName = name == "R&amp;D" ? QByteArray("R&D") : name;
        document += "<Platform><Directories Include=\"" + cmdText(random, below(random, 6)) +
                    "\" Library=\"" + cmdText(random, below(random, 4)) + "\" Path=\"" +
                    cmdText(random, below(random, 6)) + "\"/><PlatformName>" + name +
                    "</PlatformName><OSMajorVersion>" + (oneIn(random, 4) ? "4" : "5") +
                    "</OSMajorVersion></Platform>\r\n";
    }
    configuration.document = document + "</VCPlatformConfigurationFile>\r\n";
    return configuration;
}

HostileConfiguration hostileConfiguration(std::mt19937 &random) {
    HostileConfiguration configuration;

    // Random text in a third of the cases, a name from the table in two ninths, and the plain one
    // in the remaining four ninths.
    configuration.sdkName = oneIn(random, 3)   ? textOf(random, 6)
                            : oneIn(random, 3) ? QByteArray(pick(random, kCmdNames))
                                               : QByteArray("Sdk One");
    QByteArray body = "<VCPlatformConfigurationFile Version=\"9.00\">" + lineBreak(random);
    body += platform(random, configuration.sdkName);
    for (int more = below(random, 3); more > 0; --more)
        body += platform(random, textOf(random, 5));
    // The filler is 65,536 to 205,535 bytes long, so it spans at least one piece boundary wherever
    // it starts.
    if (oneIn(random, 6)) {
        // over a piece: text, comments or white space that pass 64 KiB
        const int size = 65536 + below(random, 140000);
        static const char *const fillers[] = {"<!-- ", "<X>", "<X>\r\n", ""};
        // The comment or element is left open, so the platform after it is read as part of the
        // comment, or as a child of the unclosed element.
        body += QByteArray(pick(random, fillers)) + QByteArray(size, oneIn(random, 3) ? ' ' : 'x');
        body += platform(random, "After");
    }
    body += "</VCPlatformConfigurationFile>\r\n";
    QByteArray document = declaration(random) + doctype(random) + structured(random, body);
    // Boundaries are counted from the first byte, so this has to wait until the declaration and
    // document type are in front. Later stages may move the spliced bytes again.
    spliceAtPieceBoundaries(random, document);
    if (oneIn(random, 3))
        mutate(random, document);
    if (oneIn(random, 12))
        document = inWideUnits(random, document);
    // Comes after the widening, so these bytes stay single ones even before wide units. XML wants
    // a declaration at the very start, so anything but a byte order mark in front of one is an
    // error.
    if (oneIn(random, 12))
        document.prepend(pick(random, kOddBytes));
    // Cuts the document to 0 to 4 bytes, which covers empty input and input that ends inside its
    // first token. As the last stage, nothing lengthens it again.
    if (oneIn(random, 30))
        document = document.left(below(random, 5));
    configuration.document = document;
    return configuration;
}
