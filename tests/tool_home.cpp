#include "tool_home.h"

#include <QDir>
#include <QFile>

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
