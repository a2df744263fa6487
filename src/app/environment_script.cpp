#include "app/environment_script.h"

#include "app/batch_rules.h"
#include "text/eight_bit.h"

namespace fenwyn {

namespace {

// A text as a script line holds it: the name or a list, what is written before it, and
// how the user knows it.
struct ScriptText {
    const char *label;
    QString linePrefix;
    QString text;
};

QString characterAt(const QString &text, qsizetype at) {
    return QLatin1Char('"') + text.at(at) + QLatin1String("\" at ") + QString::number(at + 1);
}

QString lineEndName(QChar c) {
    if (c == QLatin1Char('\r'))
        return QStringLiteral("a CR");
    if (c == QLatin1Char('\n'))
        return QStringLiteral("an LF");
    return QStringLiteral("a Ctrl-Z");
}

// How the character after a byte 0x80-0xFF is named where it stands.
QString nextOne(const QString &text, qsizetype at) {
    if (at == text.size())
        return QStringLiteral("the line end");
    if (text.at(at) == QLatin1Char('"'))
        return QStringLiteral("the quote");
    return QLatin1String("the \"") + text.at(at) + QLatin1Char('"');
}

// What the rules that look at one text alone find in it; empty when it keeps them.
QString singleTextFault(const QString &text) {
    const qsizetype lineEnd = lineEndInside(text);
    if (lineEnd != kNowhere)
        return lineEndName(text.at(lineEnd)) + QLatin1String(" at ") +
               QString::number(lineEnd + 1) + QLatin1String(" would end the line for cmd");
    const qsizetype percent = strayPercentSign(text);
    if (percent != kNowhere)
        return characterAt(text, percent) + QLatin1String(" is not part of a %NAME% reference");
    const Reference dynamic = dynamicVariableReference(text);
    if (dynamic.at != kNowhere)
        return text.mid(dynamic.at, dynamic.size) + QLatin1String(" at ") +
               QString::number(dynamic.at + 1) +
               QLatin1String(" is a value cmd makes up itself when the line runs");
    const qsizetype highByte = codePageHazard(text);
    if (highByte == kNowhere)
        return QString();
    return characterAt(text, highByte) + QLatin1String(" may read as one character with ") +
           nextOne(text, highByte + 1) + QLatin1String(" after it");
}

QString referenceFault(const QString &text, const QString &variable, const QString &value) {
    const ReferenceHazard hazard = referenceHazard(text, variable, value);
    if (hazard.at == kNowhere)
        return QString();
    const QString reference =
        text.mid(hazard.at, hazard.size) + QLatin1String(" at ") + QString::number(hazard.at + 1);
    if (hazard.bared == QLatin1Char('"'))
        return reference + QLatin1String(" would change what is quoted after it");
    return reference + QLatin1String(" would put \"") + hazard.bared +
           QLatin1String("\" outside quotes");
}

QString lengthFault(qsizetype length, const char *replaced) {
    if (length <= kLongestBatchLine)
        return QString();
    return QLatin1String("the line would be ") + QString::number(length) + QLatin1String(" bytes") +
           QLatin1String(replaced) + QLatin1String(", cmd reads at most ") +
           QString::number(kLongestBatchLine);
}

QString withLabel(const char *label, const QString &fault) {
    return fault.isEmpty() ? fault : QLatin1String(label) + QLatin1String(": ") + fault;
}

// The name and the three lists, in the order of their lines.
struct ScriptTexts {
    ScriptText name, path, include, library;
};

ScriptTexts scriptTextsOf(const QString &sdkName, const SdkEntry &sdk) {
    return ScriptTexts{
        {"SDK name", QStringLiteral("echo Environment Selection:"), sdkName},
        {"PATH", QStringLiteral("set PATH="), sdk.pathList},
        {"INCLUDE", QStringLiteral("set INCLUDE="), sdk.includeList},
        {"LIB", QStringLiteral("set LIB="), sdk.libraryList},
    };
}

QString firstFault(std::initializer_list<QString> faults) {
    for (const QString &fault : faults) {
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString singleTextFaults(const ScriptTexts &texts) {
    for (const ScriptText *text : {&texts.name, &texts.path, &texts.include, &texts.library}) {
        const QString fault = singleTextFault(text->text);
        if (!fault.isEmpty())
            return withLabel(text->label, fault);
    }
    return QString();
}

const QString kPath = QStringLiteral("PATH");
const QString kInclude = QStringLiteral("INCLUDE");

// The include and library lines run after PATH is set, the library line after INCLUDE,
// which holds the new PATH where the include list refers to it.
QString referenceFaults(const ScriptTexts &texts) {
    const QString &path = texts.path.text;
    const QString includeValue = withValuesOf(texts.include.text, {{kPath, path}});
    return firstFault({
        withLabel("INCLUDE", referenceFault(texts.include.text, kPath, path)),
        withLabel("LIB", referenceFault(texts.library.text, kPath, path)),
        withLabel("LIB", referenceFault(texts.library.text, kInclude, includeValue)),
    });
}

QString writtenLine(const ScriptText &text) {
    return text.linePrefix + escapeForBatch(text.text);
}

QString writtenLengthFaults(const ScriptTexts &texts) {
    for (const ScriptText *text : {&texts.name, &texts.path, &texts.include, &texts.library}) {
        const QString fault = lengthFault(writtenLine(*text).size(), "");
        if (!fault.isEmpty())
            return withLabel(text->label, fault);
    }
    return QString();
}

// cmd reads a line after it has put the variables' values in: the new PATH, holding at
// the least none of the caller's, and the new INCLUDE made of it and none of the caller's.
QString expandedLengthFaults(const ScriptTexts &texts) {
    const QString pathNow = withValuesOf(texts.path.text, {{kPath, QString()}});
    const QString includeNow =
        withValuesOf(texts.include.text, {{kPath, pathNow}, {kInclude, QString()}});
    const QString includeLine = withValuesOf(writtenLine(texts.include), {{kPath, pathNow}});
    const QString libraryLine =
        withValuesOf(writtenLine(texts.library), {{kPath, pathNow}, {kInclude, includeNow}});
    return firstFault({
        withLabel("INCLUDE", lengthFault(includeLine.size(), " once cmd puts in PATH")),
        withLabel("LIB", lengthFault(libraryLine.size(), " once cmd puts in PATH and INCLUDE")),
    });
}

} // namespace

// The script's lines are the ones the rules above measure.
QByteArray composeScript(const QString &sdkName, const SdkEntry &sdk) {
    const ScriptTexts texts = scriptTextsOf(sdkName, sdk);
    QString script = QStringLiteral("@echo off\n");
    for (const ScriptText *text : {&texts.name, &texts.path, &texts.include, &texts.library})
        script += writtenLine(*text) + QLatin1Char('\n');
    return toEightBit(script);
}

QString cmdReadingFault(const QString &sdkName, const SdkEntry &sdk) {
    const ScriptTexts texts = scriptTextsOf(sdkName, sdk);
    return firstFault({singleTextFaults(texts), referenceFaults(texts), writtenLengthFaults(texts),
                       expandedLengthFaults(texts)});
}

FileWriteResult writeScript(const QString &fileName, const QString &sdkName, const SdkEntry &sdk,
                            const LongWaitNotice &notice) {
    return writeFileContents(fileName, composeScript(sdkName, sdk), notice);
}

} // namespace fenwyn
