#include "tool_home.h"

#include <QDir>
#include <QFile>

ToolHome::ToolHome() {
    QDir(directory.path()).mkpath(QStringLiteral("D:/Tools/VC/vcpackages"));
}

QString ToolHome::configurationPath() const {
    return directory.filePath(QStringLiteral("D:/Tools/VC/vcpackages/WCE.VCPlatform.config"));
}

void ToolHome::writeConfiguration(const QByteArray &bytes) const {
    QFile config(configurationPath());
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(bytes);
}

std::string ToolHome::file(const char *name) const {
    QFile script(directory.filePath(QString::fromLatin1(name)));
    if (!script.open(QIODevice::ReadOnly))
        return "<missing>";
    return script.readAll().toStdString();
}

ProcessResult ToolHome::run(std::vector<std::string> arguments, std::vector<std::string> extra,
                            bool prompt, unsigned long long addressSpaceLimit) const {
    ProcessRun request;
    request.arguments = std::move(arguments);
    if (prompt)
        request.environment = {"VCInstallDir=D:\\Tools\\VC\\", "VSInstallDir=D:\\Tools\\"};
    request.environment.insert(request.environment.end(), extra.begin(), extra.end());
    request.workingDirectory = directory.path().toStdString();
    request.addressSpaceLimit = addressSpaceLimit;
    return runProcess(FENWYN_BINARY, request);
}
