#include "discovery/host_files.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cwchar>
#include <new>

// The C runtime's own splitting of the wide command line, which its start-up uses for a
// wmain and which follows the rules it splits the 8-bit one by for main. No header
// declares it.
struct RuntimeStartupInfo {
    int newMode;
};
extern "C" int __cdecl __wgetmainargs(int *wordCount, wchar_t ***words, wchar_t ***environment,
                                      int expandWildcards, RuntimeStartupInfo *startupInfo);
extern "C" int _dowildcard; // whether the start-up expanded wildcards in main's words
#else
#include <csignal>
#endif

namespace fenwyn {

#ifdef Q_OS_WIN

void prepareHostProcess() {}

std::optional<QString> hostPath(const QString &windowsPath) {
    return windowsPath;
}

namespace {

struct WideWords {
    int count = 0;
    wchar_t **words = nullptr;
};

// Made once, so that the 8-bit words and the file names are the same split.
const WideWords &runtimeWideWords() {
    static const WideWords split = [] {
        WideWords wide;
        wchar_t **environment = nullptr;
        RuntimeStartupInfo startupInfo{0};
        // It fails only when it cannot allocate the words.
        const int status =
            __wgetmainargs(&wide.count, &wide.words, &environment, _dowildcard, &startupInfo);
        if (status != 0 || wide.words == nullptr)
            throw std::bad_alloc();
        return wide;
    }();
    return split;
}

// As the system converts the wide command line into the ANSI one: the code page's
// best-fit characters, '?' for the rest.
QByteArray ansiCodePageBytes(const wchar_t *wideWord) {
    const int length = int(std::wcslen(wideWord));
    const int size = WideCharToMultiByte(CP_ACP, 0, wideWord, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, wideWord, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

QByteArrayList hostArgumentBytes(int /*argumentCount*/, const char *const * /*argumentBytes*/) {
    const WideWords &wide = runtimeWideWords();
    QByteArrayList words;
    for (int i = 0; i < wide.count; ++i)
        words.append(ansiCodePageBytes(wide.words[i]));
    return words;
}

std::optional<QString> hostFileNameOfWord(const QString & /*word*/, int wordIndex) {
    return QString::fromWCharArray(runtimeWideWords().words[wordIndex]);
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

QByteArrayList hostArgumentBytes(int argumentCount, const char *const *argumentBytes) {
    QByteArrayList words;
    for (int i = 0; i < argumentCount; ++i)
        words.append(QByteArray(argumentBytes[i]));
    return words;
}

std::optional<QString> hostFileNameOfWord(const QString &word, int /*wordIndex*/) {
    return fileSystemName(word);
}

#endif

} // namespace fenwyn
