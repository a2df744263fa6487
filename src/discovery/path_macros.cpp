#include "discovery/path_macros.h"

#include <QVarLengthArray>

#include <algorithm>

namespace fenwyn {

QString installDirectory(const QString &variableValue) {
    return variableValue + QLatin1Char('\\');
}

QString replacePathMacros(const QString &rawList, const QString &vcInstallDir,
                          const QString &vsInstallDir) {
    static const QString vcMacro = QStringLiteral("$(VCInstallDir)");
    static const QString vsMacro = QStringLiteral("$(VSInstallDir)");
    static const QString pathMacro = QStringLiteral("$(PATH)");
    static const QString pathReference = QStringLiteral("%PATH%");
    QString list = rawList;
    list.replace(vcMacro, vcInstallDir, Qt::CaseSensitive);
    list.replace(vsMacro, vsInstallDir, Qt::CaseSensitive);
    list.replace(pathMacro, pathReference, Qt::CaseSensitive);
    return list;
}

namespace {

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

struct KeptSegment {
    qsizetype start; // where the segment and the separator before it begin in the output
    bool climbable;  // false for a ".." that had nothing left to remove
};

// The cleaned list is written into a buffer as long as the input: no step makes it longer.
struct Cleaning {
    const char16_t *in;
    qsizetype inSize;
    char16_t *out;
    qsizetype outSize = 0;
    qsizetype bodyStart = 0; // where the segments begin, after the root
    QVarLengthArray<KeptSegment, 32> kept;
};

qsizetype skipSeparators(const Cleaning &c, qsizetype at) {
    while (at < c.inSize && isSeparator(c.in[at]))
        ++at;
    return at;
}

void write(Cleaning &c, char16_t unit, qsizetype count = 1) {
    for (; count > 0; --count)
        c.out[c.outSize++] = unit;
}

// The part no ".." may climb out of: a leading pair of separators, a drive with or
// without its separator, or a single leading separator. Returns where the rest begins.
qsizetype writeRoot(Cleaning &c) {
    const qsizetype leadingRun = skipSeparators(c, 0);
    if (leadingRun >= 2) {
        write(c, u'\\', 2);
    } else if (c.inSize >= 2 && c.in[1] == u':') {
        write(c, isSeparator(c.in[0]) ? u'\\' : c.in[0]); // "/:" is a drive too
        write(c, u':');
        const qsizetype rest = skipSeparators(c, 2);
        if (rest > 2)
            write(c, u'\\');
        c.bodyStart = c.outSize;
        return rest;
    } else if (leadingRun == 1) {
        write(c, u'\\');
    }
    c.bodyStart = c.outSize;
    return leadingRun;
}

// A drive that "." and ".." segments leave as the whole text is a root as much as one
// that starts it, when the input ended with a separator: "a\..\C:\" is "C:\" as "C:\"
// is, and ".\C:\." is "C:", as Qt cleans them on Windows.
bool leftOnlyADrive(const Cleaning &c) {
    return c.outSize == 2 && c.out[1] == u':' && !c.kept.isEmpty() &&
           isSeparator(c.in[c.inSize - 1]);
}

void appendSegment(Cleaning &c, qsizetype start, qsizetype length, int jointLength) {
    const char16_t *segment = c.in + start;
    const bool isDot = length == 1 && segment[0] == u'.';
    const bool isParent = length == 2 && segment[0] == u'.' && segment[1] == u'.';
    if (isDot)
        return;
    if (isParent && !c.kept.isEmpty() && c.kept.back().climbable) {
        c.outSize = c.kept.back().start;
        c.kept.removeLast();
        return;
    }
    c.kept.append({c.outSize, !isParent});
    if (c.outSize > c.bodyStart)
        write(c, u'\\', jointLength);
    std::copy(segment, segment + length, c.out + c.outSize);
    c.outSize += length;
}

} // namespace

QString cleanDirectoryList(const QString &list) {
    if (list.isEmpty())
        return list;
    QString cleaned(list.size(), Qt::Uninitialized);
    Cleaning c{reinterpret_cast<const char16_t *>(list.constData()),
               list.size(),
               reinterpret_cast<char16_t *>(cleaned.data()),
               0,
               0,
               {}};
    qsizetype at = writeRoot(c);
    int jointLength = 0; // how the next segment joins the one before it
    while (at < c.inSize) {
        const qsizetype segmentStart = at;
        while (at < c.inSize && !isSeparator(c.in[at]))
            ++at;
        appendSegment(c, segmentStart, at - segmentStart, jointLength);
        const qsizetype runEnd = skipSeparators(c, at);
        const bool uncStart = runEnd - at >= 2 && c.in[at - 1] == u';';
        jointLength = uncStart ? 2 : 1;
        at = runEnd;
    }
    if (c.outSize == 0)
        write(c, u'.');
    else if (leftOnlyADrive(c))
        write(c, u'\\');
    else if (c.outSize == 2 && c.out[0] == u'\\' && c.out[1] == u'\\')
        c.outSize = 1; // a lone pair is a root like a lone separator
    if (c.out[c.outSize - 1] == u';')
        --c.outSize;
    cleaned.resize(c.outSize);
    return cleaned;
}

QString expandPathMacros(const QString &rawList, const QString &vcInstallDir,
                         const QString &vsInstallDir) {
    return cleanDirectoryList(replacePathMacros(rawList, vcInstallDir, vsInstallDir));
}

} // namespace fenwyn
