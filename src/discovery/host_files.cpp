#include "discovery/host_files.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#else
#include <csignal>
#endif

namespace fenwyn {

#ifdef Q_OS_WIN

void prepareHostProcess() {}

std::optional<QString> hostPath(const QString &windowsPath) {
    return windowsPath;
}

std::optional<QString> hostFileNameOfWord(const QString &word, int wordIndex) {
    int wideCount = 0;
    LPWSTR *wideWords = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wideWords == nullptr)
        return word;
    // The C runtime and CommandLineToArgvW split a command line by the same rules; were
    // they ever to disagree, the 8-bit word is all there is.
    QString name = word;
    if (wordIndex >= 0 && wordIndex < wideCount)
        name = QString::fromWCharArray(wideWords[wordIndex]);
    LocalFree(wideWords);
    return name;
}

#else

void prepareHostProcess() {
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// The words and the environment are widened byte for byte; QFile encodes a name with
// the file-system encoding, so it must be handed the name that encodes back to them.
std::optional<QString> fileSystemName(const QString &latin1Text) {
    const QByteArray bytes = latin1Text.toLatin1();
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

} // namespace

std::optional<QString> hostPath(const QString &windowsPath) {
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return fileSystemName(path);
}

std::optional<QString> hostFileNameOfWord(const QString &word, int /*wordIndex*/) {
    return fileSystemName(word);
}

#endif

} // namespace fenwyn
