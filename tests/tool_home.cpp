#include "tool_home.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

bool runningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

bool makeCharacterDevice(const QString &name, unsigned major, unsigned minor) {
#ifdef _WIN32
    (void)name;
    (void)major;
    (void)minor;
    return false;
#else
    return mknod(QFile::encodeName(name).constData(), S_IFCHR | 0666, makedev(major, minor)) == 0;
#endif
}

bool giveFileTo(const QString &name, unsigned owner, unsigned group) {
#ifdef _WIN32
    (void)name;
    (void)owner;
    (void)group;
    return false;
#else
    return chown(QFile::encodeName(name).constData(), owner, group) == 0;
#endif
}

std::string onStandardError(std::string lines) {
    if (!kWindowsHost)
        return lines;
    std::string crlf;
    for (const char c : lines) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string readByCmd(const QByteArray &bytes) {
#ifdef _WIN32
    if (bytes.isEmpty())
        return {};
    const int size =
        MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide).toStdString();
#else
    return bytes.toStdString();
#endif
}

namespace {

// cmd's own reading of %NAME%: the variable's value, or nothing when it has none; names
// in any letter case.
std::string expandedLikeCmd(const std::string &text,
                            const std::map<std::string, std::string> &variables) {
    std::string expanded;
    size_t at = 0;
    for (size_t opening; (opening = text.find('%', at)) != std::string::npos;) {
        const size_t closing = text.find('%', opening + 1);
        if (closing == std::string::npos)
            break;
        expanded += text.substr(at, opening - at);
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
    outcome.echoed = "Environment Selection:" + expandedLikeCmd(readByCmd(sdkName), variables);
    const QList<QByteArray> lines = QByteArray::fromStdString(printed).split('\n');
    std::string *values[] = {&outcome.path, &outcome.include, &outcome.library};
    for (int line = 1; line <= 3 && line < lines.size(); ++line) {
        QByteArray setting = lines[line];
        setting.chop(setting.endsWith(" \r") ? 2 : 1); // the space, and the CR on Windows
        const int equals = setting.indexOf('=');
        const std::string value = expandedLikeCmd(readByCmd(setting.mid(equals + 1)), variables);
        variables[setting.left(equals).toStdString()] = value;
        *values[line - 1] = orUnset(value);
    }
    return outcome;
}

ToolHome::ToolHome() {
    QDir(directory.path()).mkpath(QStringLiteral("Tools/VC/vcpackages"));
}

QString ToolHome::configurationPath() const {
    return directory.filePath(QStringLiteral("Tools/VC/vcpackages/WCE.VCPlatform.config"));
}

void ToolHome::writeConfiguration(const QByteArray &bytes) const {
    QFile config(configurationPath());
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(bytes);
}

std::string ToolHome::file(const char *name) const {
    // The runner hands Windows the tests' words as UTF-8; a POSIX file system takes bytes.
    const QString hostName = kWindowsHost ? QString::fromUtf8(name) : QFile::decodeName(name);
    QFile script(directory.filePath(hostName));
    if (!script.open(QIODevice::ReadOnly))
        return "<missing>";
    return script.readAll().toStdString();
}

std::string ToolHome::nativePath() const {
    return QDir::toNativeSeparators(directory.path()).toStdString();
}

namespace {

// The name of a file below `directory` as the host's own calls take it.
#ifdef _WIN32
std::wstring hostName(const QTemporaryDir &directory, const char *name) {
    return QDir::toNativeSeparators(directory.filePath(QString::fromUtf8(name))).toStdWString();
}
#else
QByteArray hostName(const QTemporaryDir &directory, const char *name) {
    return QFile::encodeName(directory.filePath(QFile::decodeName(name)));
}
#endif

} // namespace

bool ToolHome::hardLink(const char *existing, const char *name) const {
#ifdef _WIN32
    return CreateHardLinkW(hostName(directory, name).c_str(), hostName(directory, existing).c_str(),
                           nullptr) != 0;
#else
    return link(hostName(directory, existing).constData(), hostName(directory, name).constData()) ==
           0;
#endif
}

bool ToolHome::setAttributes(const char *name, unsigned long attributes) const {
#ifdef _WIN32
    return SetFileAttributesW(hostName(directory, name).c_str(), attributes) != 0;
#else
    (void)name;
    (void)attributes;
    return false;
#endif
}

unsigned long ToolHome::attributes(const char *name) const {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(hostName(directory, name).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
#else
    (void)name;
    return 0;
#endif
}

ProcessResult ToolHome::run(std::vector<std::string> arguments, std::vector<std::string> extra,
                            bool prompt, unsigned long long addressSpaceLimit) const {
    ProcessRun request;
    request.arguments = std::move(arguments);
    request.environment = std::move(extra);
    request.addressSpaceLimit = addressSpaceLimit;
    return run(std::move(request), prompt);
}

ProcessResult ToolHome::run(ProcessRun request, bool prompt) const {
    if (prompt) {
        request.environment.insert(request.environment.begin(),
                                   {"VCInstallDir=Tools\\VC\\", "VSInstallDir=Tools\\"});
    }
    request.workingDirectory = nativePath();
    return runProcess(FENWYN_BINARY, request);
}

ProcessResult ToolHome::runBatch(const char *name, const QByteArray &lines,
                                 std::vector<std::string> environment, bool unicode) const {
    QFile batch(directory.filePath(QString::fromLatin1(name)));
    if (batch.open(QIODevice::WriteOnly))
        batch.write(lines);
    batch.close();
    ProcessRun shell;
    shell.arguments = {"/c", name};
    if (unicode)
        shell.arguments.insert(shell.arguments.begin(), "/u");
    shell.environment = std::move(environment);
    shell.workingDirectory = nativePath();
    shell.timeoutSeconds = 120;
    return runProcess("C:\\windows\\system32\\cmd.exe", shell);
}

std::vector<CmdOutcome> ToolHome::runScriptsWithCmd(const std::vector<std::string> &scripts,
                                                    std::vector<std::string> *strays) const {
    const QDir here(directory.path());
    const QStringList before = here.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QByteArray check = "@echo off\r\n";
    QStringList made = {QStringLiteral("check.bat")};
    for (size_t i = 0; i < scripts.size(); ++i) {
        const QByteArray number = QByteArray::number(qulonglong(i));
        check += "set PATH=C:\\base\r\nset INCLUDE=\r\nset LIB=\r\ncall " +
                 QByteArray::fromStdString(scripts[i]) + " >echoed" + number +
                 ".txt\r\nset >values" + number + ".txt\r\n";
        made << QString::fromLatin1("echoed" + number + ".txt")
             << QString::fromLatin1("values" + number + ".txt");
    }
    runBatch("check.bat", check, {}, true);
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
        outcome.path = outcome.include = outcome.library = "<unset>";
        const std::pair<const char *, std::string *> variables[] = {
            {"PATH=", &outcome.path}, {"INCLUDE=", &outcome.include}, {"LIB=", &outcome.library}};
        for (const QString &line :
             unicodeLines(here.filePath(QString::fromLatin1("values" + number + ".txt")))) {
            for (const auto &variable : variables) {
                if (line.startsWith(QLatin1String(variable.first), Qt::CaseInsensitive))
                    *variable.second = line.mid(int(qstrlen(variable.first))).toStdString();
            }
        }
        outcomes.push_back(outcome);
    }
    return outcomes;
}
