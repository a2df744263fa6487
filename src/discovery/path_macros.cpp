#include "discovery/path_macros.h"

#include <vector>

namespace fenwyn {

QString replacePathMacros(const QString &rawList, const QString &vcInstallDir,
                          const QString &vsInstallDir) {
    QString list = rawList;
    list.replace(QLatin1String("$(VCInstallDir)"), vcInstallDir, Qt::CaseSensitive);
    list.replace(QLatin1String("$(VSInstallDir)"), vsInstallDir, Qt::CaseSensitive);
    list.replace(QLatin1String("$(PATH)"), QLatin1String("%PATH%"), Qt::CaseSensitive);
    return list;
}

namespace {

const QLatin1Char kSeparator('\\');
const QLatin1String kUncPair("\\\\");

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

qsizetype skipSeparators(const QString &text, qsizetype at) {
    while (at < text.size() && isSeparator(text.at(at)))
        ++at;
    return at;
}

// The part no ".." may climb out of: a leading pair of separators, a drive with or
// without its separator, or a single leading separator. Advances `at` past it.
QString rootOf(const QString &text, qsizetype &at) {
    const qsizetype leadingRun = skipSeparators(text, 0);
    if (leadingRun >= 2) {
        at = leadingRun;
        return kUncPair;
    }
    if (text.size() >= 2 && text.at(1) == QLatin1Char(':')) {
        QString root = text.left(2).replace(QLatin1Char('/'), kSeparator); // "/:" is a drive too
        at = skipSeparators(text, 2);
        if (at > 2)
            root += kSeparator;
        return root;
    }
    at = leadingRun;
    return leadingRun == 1 ? QString(kSeparator) : QString();
}

struct KeptSegment {
    qsizetype start; // where the segment and the separator before it begin in the body
    bool climbable;  // false for a ".." that had nothing left to remove
};

void appendSegment(QString &body, std::vector<KeptSegment> &kept, QStringView segment,
                   QLatin1String joint) {
    if (segment == QLatin1String("."))
        return;
    const bool isParent = segment == QLatin1String("..");
    if (isParent && !kept.empty() && kept.back().climbable) {
        body.truncate(kept.back().start);
        kept.pop_back();
        return;
    }
    kept.push_back({body.size(), !isParent});
    if (!body.isEmpty())
        body += joint;
    body += segment;
}

} // namespace

QString cleanDirectoryList(const QString &list) {
    if (list.isEmpty())
        return list;
    qsizetype at = 0;
    const QString root = rootOf(list, at);
    QString body;
    body.reserve(list.size());
    std::vector<KeptSegment> kept;
    QLatin1String joint(""); // how the next segment joins the one before it
    while (at < list.size()) {
        const qsizetype segmentStart = at;
        while (at < list.size() && !isSeparator(list.at(at)))
            ++at;
        appendSegment(body, kept, QStringView(list).mid(segmentStart, at - segmentStart), joint);
        const qsizetype runEnd = skipSeparators(list, at);
        const bool uncStart = runEnd - at >= 2 && list.at(at - 1) == QLatin1Char(';');
        joint = uncStart ? kUncPair : QLatin1String("\\");
        at = runEnd;
    }
    QString cleaned = root + body;
    if (cleaned.isEmpty())
        cleaned = QStringLiteral(".");
    else if (cleaned == kUncPair)
        cleaned = QString(kSeparator);
    if (cleaned.endsWith(QLatin1Char(';')))
        cleaned.chop(1);
    return cleaned;
}

} // namespace fenwyn
