/*
 * Gives two answers to what cmd holds after a script, in the same CmdOutcome form so that tests
 * can compare them. expectedCmdOutcome works it out from the printed settings by imitating cmd's
 * expansion, while runScriptsWithCmd has a batch file call the scripts and reads back what they
 * left. Both start from PATH=C:\base, a value written in each that must stay the same.
 */
#include "cmd_model.h"

#include "host_fixtures.h"
#include "tool_home.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>

std::string readByCmd(const QByteArray &bytes) {
    return inOemCodePage(bytes);
}

namespace {

// cmd's own reading of %NAME%: the variable's value, or nothing when it has none; names
// in any letter case.
std::string expandedLikeCmd(const std::string &text,
                            const std::map<std::string, std::string> &variables) {
    std::string expanded;
    size_t at = 0;
    // With PATH=C:\base, "a%PATH%b%" gives "aC:\baseb%": the signs at 1 and 6 pair, and the last
    // one finds no partner and is kept as text. The search goes on in `text`, so a percent sign
    // inside a value is not expanded again.
    for (size_t opening; (opening = text.find('%', at)) != std::string::npos;) {
        const size_t closing = text.find('%', opening + 1);
        if (closing == std::string::npos)
            break;
        expanded += text.substr(at, opening - at);
        // Looked up in capitals, so the map's keys must be in capitals.
        const std::string name =
            QString::fromStdString(text.substr(opening + 1, closing - opening - 1))
                .toUpper()
                .toStdString();
        const auto value = variables.find(name);
        if (value != variables.end())
            expanded += value->second;
        at = closing + 1;
    }
    return expanded + text.substr(at);
}

// In cmd, setting a variable to nothing removes it, so an empty value counts as unset.
std::string orUnset(const std::string &value) {
    return value.empty() ? "<unset>" : value;
}

// A file cmd /u wrote, as UTF-8 lines without their CR LF.
QStringList unicodeLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

CmdOutcome expectedCmdOutcome(const QByteArray &sdkName, const std::string &printed) {
    std::map<std::string, std::string> variables = {{"PATH", "C:\\base"}};
    CmdOutcome outcome;
    // Expanded before the settings are applied, so %PATH% in the name gives C:\base.
    outcome.echoed = "Environment Selection:" + expandedLikeCmd(readByCmd(sdkName), variables);
    const QList<QByteArray> lines = QByteArray::fromStdString(printed).split('\n');
    std::string *values[] = {&outcome.path, &outcome.include, &outcome.library};
    // Entry 0 is skipped; the next three must be the path, include and library settings in the
    // order of `values`.
    for (int line = 1; line <= 3 && line < lines.size(); ++line) {
        QByteArray setting = lines[line];
        setting.chop(setting.endsWith(" \r") ? 2 : 1); // the space, and the CR on Windows
        const int equals = setting.indexOf('=');
        // Expanded before it is stored: "PATH=C:\sdk;%PATH%" gives C:\sdk;C:\base, and a later
        // line that names %PATH% gets that new value. The cut is at the first '=', so others stay
        // in the value.
        const std::string value = expandedLikeCmd(readByCmd(setting.mid(equals + 1)), variables);
        variables[setting.left(equals).toStdString()] = value;
        *values[line - 1] = orUnset(value);
    }
    return outcome;
}

std::vector<CmdOutcome> runScriptsWithCmd(const ToolHome &home,
                                          const std::vector<std::string> &scripts,
                                          std::vector<std::string> *strays) {
    const QDir here(home.directory.path());
    // Taken before the run, so that whatever was already in the directory is not reported as a
    // stray.
    const QStringList before = here.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QByteArray check = "@echo off\r\n";
    QStringList made = {QStringLiteral("check.bat")};
    for (size_t i = 0; i < scripts.size(); ++i) {
        const QByteArray number = QByteArray::number(qulonglong(i));
        // The scripts share one cmd, so the three variables are reset before each or the last
        // script's settings would carry over. Without `call`, cmd would not come back to check.bat
        // after the first script.
        check += "set PATH=C:\\base\r\nset INCLUDE=\r\nset LIB=\r\ncall " +
                 QByteArray::fromStdString(scripts[i]) + " >echoed" + number +
                 ".txt\r\nset >values" + number + ".txt\r\n";
        made << QString::fromLatin1("echoed" + number + ".txt")
             << QString::fromLatin1("values" + number + ".txt");
    }
    home.runBatch("check.bat", check, {}, true);
    for (const QString &entry : here.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!before.contains(entry) && !made.contains(entry))
            strays->push_back(entry.toStdString());
    }
    std::vector<CmdOutcome> outcomes;
    for (size_t i = 0; i < scripts.size(); ++i) {
        const QByteArray number = QByteArray::number(qulonglong(i));
        CmdOutcome outcome;
        outcome.echoed =
            unicodeLines(here.filePath(QString::fromLatin1("echoed" + number + ".txt")))
                .value(0, QStringLiteral("<nothing echoed>"))
                .toStdString();
        // `set` lists only variables that exist, so one without a line keeps this value.
        outcome.path = outcome.include = outcome.library = "<unset>";
        const std::pair<const char *, std::string *> variables[] = {
            {"PATH=", &outcome.path}, {"INCLUDE=", &outcome.include}, {"LIB=", &outcome.library}};
        for (const QString &line :
             unicodeLines(here.filePath(QString::fromLatin1("values" + number + ".txt")))) {
            for (const auto &variable : variables) {
                // The '=' in the prefix keeps PATHEXT from passing for PATH. Letter case is
                // ignored because Windows may list the variable as Path.
                if (line.startsWith(QLatin1String(variable.first), Qt::CaseInsensitive))
                    *variable.second = line.mid(int(qstrlen(variable.first))).toStdString();
            }
        }
        outcomes.push_back(outcome);
    }
    return outcomes;
}
