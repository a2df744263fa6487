#include "discovery/host_files.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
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
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

} // namespace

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

#else

void prepareHostProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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

namespace {

constexpr int kMostLinksFollowed = 40; // as many as Linux follows in one name

// Where the chain of symbolic links that starts at `path` ends: a relative link is taken
// from the directory of the link, as the kernel takes it, without cleaning the text (a
// ".." after a linked directory is not the same as dropping both).
QByteArray endOfLinks(QByteArray path) {
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        struct stat status;
        if (lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        // A buffer whose size the compiler sees, so that a fortified build checks the call.
        char link[PATH_MAX];
        const ssize_t length = readlink(path.constData(), link, sizeof link);
        if (length <= 0 || length == ssize_t(sizeof link))
            return path;
        const QByteArray target(link, int(length));
        const int slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return path; // a loop: opening the name fails as it would have
}

// access() answers for the caller, with access lists and read-only mounts, but lets an
// administrator write whatever the bits say. As the kernel does for running a file, a
// file that grants writing to no one is refused to the administrator as well.
bool mayWrite(const QByteArray &path, const struct stat &status) {
    if (faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    return geteuid() != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The owner and group of the file replaced, as far as the caller may give them: an
// administrator gives both, anyone else the group where they belong to it. Otherwise the
// file stays the caller's, as a new file would be.
bool keepOwnership(int descriptor, const struct stat &model) {
    return fchown(descriptor, model.st_uid, model.st_gid) == 0 ||
           fchown(descriptor, static_cast<uid_t>(-1), model.st_gid) == 0;
}

// The target of that kind at the end of the links from `path`; when no name gives those
// bytes back, the name as given, to be written as it stands.
WriteTarget atEndOfLinks(WriteTargetKind kind, const QString &fileName, const QByteArray &path) {
    const std::optional<QString> end = fileSystemName(QString::fromLatin1(endOfLinks(path)));
    return end ? WriteTarget{kind, *end} : WriteTarget{WriteTargetKind::Other, fileName};
}

} // namespace

WriteTarget examineWriteTarget(const QString &fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status;
    if (stat(path.constData(), &status) != 0) {
        if (errno != ENOENT)
            return {WriteTargetKind::Other, fileName};
        // Nothing there, or a link to nothing: the file is made where the links end.
        return atEndOfLinks(WriteTargetKind::Absent, fileName, path);
    }
    // /dev/stdout and the like are links too, into /proc, where only the kernel finds
    // the pipe or terminal they stand for: only a regular file's links are followed.
    if (!S_ISREG(status.st_mode))
        return {WriteTargetKind::Other, fileName};
    if (!mayWrite(path, status))
        return {WriteTargetKind::ReadOnlyFile, fileName};
    return atEndOfLinks(WriteTargetKind::RegularFile, fileName, path);
}

bool createFileLike(QFile &file, const QString &fileName, const QString &model) {
    struct stat modelStatus;
    const bool copying =
        !model.isEmpty() && stat(QFile::encodeName(model).constData(), &modelStatus) == 0;
    const QByteArray path = QFile::encodeName(fileName);
    // Until it has the model's bits, only its owner may open it.
    const int descriptor = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                copying ? S_IRUSR | S_IWUSR : 0666);
    if (descriptor < 0)
        return false;
    if (copying)
        keepOwnership(descriptor, modelStatus);
    if ((copying && fchmod(descriptor, modelStatus.st_mode & 0777) != 0) ||
        !file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        close(descriptor);
        unlink(path.constData());
        return false;
    }
    return true;
}

bool openForWriting(QFile &file, const QString &fileName) {
    file.setFileName(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool replaceFile(const QString &replacement, const QString &target) {
    return std::rename(QFile::encodeName(replacement).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

#endif

} // namespace fenwyn
