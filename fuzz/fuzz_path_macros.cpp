// Input: VCInstallDir, NUL, VSInstallDir, NUL, raw directory list (as ISO 8859-1).
// Checks the shape of every expanded list.
#include "discovery/path_macros.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool property) {
    if (!property)
        std::abort();
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\');
}

// The only runs of separators are pairs at the start or right after a ';'.
void checkSeparatorRuns(const QString &list) {
    for (qsizetype i = 0; i < list.size();) {
        if (!isSeparator(list.at(i))) {
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < list.size() && isSeparator(list.at(i + run)))
            ++run;
        check(run == 1 || (run == 2 && (i == 0 || list.at(i - 1) == QLatin1Char(';'))));
        i += run;
    }
}

bool looksLikeDrive(const QString &list) {
    return list.size() >= 2 && list.at(1) == QLatin1Char(':');
}

// What follows the root: a leading pair or single separator, or a drive and its
// separator where the list had one before it was cleaned.
QStringView withoutRoot(const QString &list, bool hadDrive) {
    QStringView rest(list);
    if (hadDrive)
        rest = rest.mid(2);
    while (!rest.isEmpty() && isSeparator(rest.front()))
        rest = rest.mid(1);
    return rest;
}

// "." stands only as the whole list; ".." only before every other segment. The last
// segment is left out: it may be a "." or ".." that stood before the dropped ';'.
void checkDotSegments(const QString &list, bool hadDrive) {
    QList<QStringView> segments = withoutRoot(list, hadDrive).split(QLatin1Char('\\'));
    segments.removeLast();
    bool pastParents = false;
    for (const QStringView segment : segments) {
        if (segment == QLatin1String("."))
            check(list == QLatin1String("."));
        if (segment == QLatin1String(".."))
            check(!pastParents);
        else
            pastParents = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    const auto part = [&](qsizetype i) {
        return i < parts.size() ? QString::fromLatin1(parts.at(i)) : QString();
    };
    const QString vcInstallDir = fenwyn::installDirectory(part(0));
    const QString vsInstallDir = fenwyn::installDirectory(part(1));
    const QString raw = part(2);
    const QString expanded = fenwyn::expandPathMacros(raw, vcInstallDir, vsInstallDir);

    check(!expanded.contains(QLatin1Char('/')));
    checkSeparatorRuns(expanded);
    // A clean list stays as it is when cleaned again, unless dropping a leading "."
    // made its start look like a drive ("./C:x" -> "C:x").
    const QString replaced = fenwyn::replacePathMacros(raw, vcInstallDir, vsInstallDir);
    if (looksLikeDrive(expanded) == looksLikeDrive(replaced)) {
        checkDotSegments(expanded, looksLikeDrive(replaced));
        check(fenwyn::cleanDirectoryList(expanded + QLatin1Char(';')) == expanded);
    }
    return 0;
}
