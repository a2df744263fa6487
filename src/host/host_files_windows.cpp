#include "host/host_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cwchar>
#include <new>
#include <vector>

// The C runtime's own splitting of the wide command line, which its start-up uses for a
// wmain and which follows the rules it splits the 8-bit one by for main. No header
// declares it.
struct RuntimeStartupInfo {
    int newMode;
};
extern "C" int __cdecl __wgetmainargs(int *wordCount, wchar_t ***words, wchar_t ***environment,
                                      int expandWildcards, RuntimeStartupInfo *startupInfo);
extern "C" int _dowildcard; // whether the start-up expanded wildcards in main's words

namespace fenwyn {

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

namespace {

LPCWSTR wideName(const QString &nativeName) {
    return reinterpret_cast<LPCWSTR>(nativeName.utf16());
}

// The name of the file the handle was opened on, its symbolic links followed (Wine
// follows the host's links too), in the \\?\ form turned back into an ordinary path.
// None when Windows cannot say.
std::optional<QString> finalName(HANDLE handle) {
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), size, flags);
    if (length == 0 || length >= size)
        return std::nullopt;
    QString name = QString::fromWCharArray(buffer.data(), int(length));
    if (name.startsWith(QLatin1String("\\\\?\\UNC\\")))
        return QLatin1String("\\\\") + name.mid(8);
    if (name.startsWith(QLatin1String("\\\\?\\")))
        return name.mid(4);
    return name;
}

// What a file name the tool is to write stands for, once its symbolic links are followed.
enum class WriteTargetKind {
    Absent,       // nothing there yet
    RegularFile,  // a file the caller may write
    ReadOnlyFile, // a file whose permissions refuse writing, to an administrator too
    Other,        // a device, a pipe, a directory, or what could not be examined
};

struct WriteTarget {
    WriteTargetKind kind = WriteTargetKind::Other;
    QString fileName; // the name at the end of the symbolic links, where the bytes land
};

WriteTarget examineWriteTarget(const QString &fileName) {
    // Opened for no access at all, a file is looked at and not touched; the flag lets a
    // directory be opened too, to be told apart.
    const HANDLE handle = CreateFileW(wideName(QDir::toNativeSeparators(fileName)), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const bool absent = GetLastError() == ERROR_FILE_NOT_FOUND;
        return {absent ? WriteTargetKind::Absent : WriteTargetKind::Other, fileName};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK &&
                        GetFileInformationByHandle(handle, &information) != 0;
    const std::optional<QString> end = onDisk ? finalName(handle) : std::nullopt;
    CloseHandle(handle);
    if (!onDisk || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {WriteTargetKind::Other, fileName};
    // Windows refuses to write such a file but lets it be replaced (Wine even lets it be
    // written), so the attribute is read here.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return {WriteTargetKind::ReadOnlyFile, fileName};
    return {WriteTargetKind::RegularFile, end.value_or(fileName)};
}

// A Windows file has no permission bits to keep: its one such attribute, read-only,
// makes the file refused before anything replaces it.
bool createFileLike(QFile &file, const QString &fileName, const QString & /*model*/) {
    file.setFileName(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// Qt names a device such as NUL through its absolute \\?\ path, where Windows (here
// Wine) no longer takes it for the device; the plain name is opened here instead.
bool openForWriting(QFile &file, const QString &fileName) {
    const HANDLE handle = CreateFileW(wideName(QDir::toNativeSeparators(fileName)), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // An existing file is emptied; a device has no length to cut.
    if (GetFileType(handle) == FILE_TYPE_DISK && SetEndOfFile(handle) == 0) {
        CloseHandle(handle);
        return false;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return false;
    }
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        return false;
    }
    return true;
}

bool replaceFile(const QString &replacement, const QString &target) {
    return MoveFileExW(wideName(QDir::toNativeSeparators(replacement)),
                       wideName(QDir::toNativeSeparators(target)),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

constexpr int kNameAttempts = 8;
constexpr int kSuffixLength = 6;

// A name beside `fileName` that no file is likely to have: a dot and random letters and
// digits after it.
QString nameBeside(const QString &fileName) {
    static const QLatin1String symbols(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString name = fileName + QLatin1Char('.');
    for (int i = 0; i < kSuffixLength; ++i)
        name += symbols.at(QRandomGenerator::global()->bounded(int(symbols.size())));
    return name;
}

// A small script waits in QFile's buffer until close(), which flushes it and keeps the
// error it met; a large one goes straight to the file. A write cut short (a file-size
// limit) returns the count it wrote and sets no error.
bool writeAll(QFile &file, const QByteArray &bytes) {
    const bool complete = file.write(bytes) == bytes.size();
    file.close();
    return complete && file.error() == QFileDevice::NoError;
}

ScriptResult writeDirectly(const QString &fileName, const QByteArray &bytes) {
    QFile file;
    if (!openForWriting(file, fileName))
        return ScriptResult::OpenFailed;
    return writeAll(file, bytes) ? ScriptResult::Written : ScriptResult::WriteFailed;
}

} // namespace

ScriptResult replaceFileContents(const QString &fileName, const QByteArray &bytes) {
    const WriteTarget target = examineWriteTarget(fileName);
    if (target.kind == WriteTargetKind::ReadOnlyFile)
        return ScriptResult::OpenFailed;
    if (target.kind == WriteTargetKind::Other)
        return writeDirectly(fileName, bytes);
    const QString model = target.kind == WriteTargetKind::RegularFile ? target.fileName : QString();
    QFile replacement;
    QString replacementName;
    for (int attempt = 0; attempt < kNameAttempts && !replacement.isOpen(); ++attempt) {
        replacementName = nameBeside(target.fileName);
        createFileLike(replacement, replacementName, model);
    }
    // A directory the caller may not write can still hold a file they may.
    if (!replacement.isOpen())
        return writeDirectly(fileName, bytes);
    if (!writeAll(replacement, bytes) || !replaceFile(replacementName, target.fileName)) {
        QFile::remove(replacementName);
        return ScriptResult::WriteFailed;
    }
    return ScriptResult::Written;
}

} // namespace fenwyn
