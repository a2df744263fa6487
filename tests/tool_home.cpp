/*
 * Builds a temporary installation directory for a test, reads and changes files in it and starts
 * processes there. The run() that takes words packs them into a ProcessRun and hands it to the
 * other run(), which adds the prompt's variables and the working directory. runBatch() builds a
 * request of its own for cmd.exe, without the prompt's variables. Both paths end in runProcess().
 */
#include "tool_home.h"

#include "host_fixtures.h"

#include <QDir>
#include <QFile>

ToolHome::ToolHome() {
    // The directory for the configuration exists from here on, but no file is in it until
    // writeConfiguration() writes one.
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

QString ToolHome::pathOf(const char *name) const {
    return directory.filePath(kWindowsHost ? QString::fromUtf8(name) : QFile::decodeName(name));
}

std::string ToolHome::file(const char *name) const {
    QFile script(pathOf(name));
    if (!script.open(QIODevice::ReadOnly))
        return "<missing>";
    return script.readAll().toStdString();
}

std::string ToolHome::nativePath() const {
    return QDir::toNativeSeparators(directory.path()).toStdString();
}

bool ToolHome::hardLink(const char *existing, const char *name) const {
    return makeHardLink(pathOf(existing), pathOf(name));
}

bool ToolHome::setAttributes(const char *name, unsigned long attributes) const {
    return setFileAttributes(pathOf(name), attributes);
}

unsigned long ToolHome::attributes(const char *name) const {
    return fileAttributes(pathOf(name));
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
    // Closing writes out what QFile still buffers, so cmd finds the whole batch file.
    batch.close();
    ProcessRun shell;
    shell.arguments = {"/c", name};
    // cmd takes what follows /c as the command, so /u has to stand before it.
    if (unicode)
        shell.arguments.insert(shell.arguments.begin(), "/u");
    shell.environment = std::move(environment);
    shell.workingDirectory = nativePath();
    shell.timeoutSeconds = 120;
    return runProcess("C:\\windows\\system32\\cmd.exe", shell);
}
