#include "host/host_files.h"

#include "host/new_file_name.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <new>
#include <string>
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

// A name as Windows takes it whatever its length. Past MAX_PATH only the \\?\ form of
// the absolute, cleaned name reaches the file (a 250-character script name in a
// directory of some depth); a shorter name stays as it was given, so that NUL or CON
// still name the devices, which the \\?\ form would not.
std::wstring win32Name(const QString &fileName) {
    const QString native = QDir::toNativeSeparators(fileName);
    const QString absolute =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    // MAX_PATH less 12 is the longest directory name Windows takes: an 8.3 name must fit.
    if (native.startsWith(QLatin1String("\\\\?\\")) ||
        native.startsWith(QLatin1String("\\\\.\\")) || absolute.size() < MAX_PATH - 12)
        return native.toStdWString();
    if (absolute.startsWith(QLatin1String("\\\\")))
        return L"\\\\?\\UNC\\" + absolute.mid(2).toStdWString();
    return L"\\\\?\\" + absolute.toStdWString();
}

// What a file name the tool is to write stands for, once its symbolic links are followed.
enum class WriteTargetKind {
    Absent,       // nothing there yet
    RegularFile,  // a file the caller may write
    ReadOnlyFile, // a file whose read-only attribute refuses writing
    Other,        // a device, a pipe, a directory, or what could not be examined
};

struct WriteTarget {
    WriteTargetKind kind = WriteTargetKind::Other;
    QString fileName; // the name at the end of the symbolic links, where the bytes land
    DWORD links = 1;  // the names of a regular file (its hard links)
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
};

WriteTarget examineWriteTarget(const QString &fileName) {
    // Opened for no access at all, a file is looked at and not touched; the flag lets a
    // directory be opened too, to be told apart.
    const HANDLE handle = CreateFileW(win32Name(fileName).c_str(), 0,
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
    // Where Windows cannot say (XP has no such call, and no file symbolic links), the name
    // given, made absolute: Wine's ReplaceFileW does not take a relative one.
    return {WriteTargetKind::RegularFile, end.value_or(QFileInfo(fileName).absoluteFilePath()),
            information.nNumberOfLinks, information.dwFileAttributes};
}

bool writeWhole(HANDLE file, const QByteArray &bytes) {
    constexpr qint64 kMostPerWrite = 1 << 20;
    for (qint64 at = 0; at < bytes.size();) {
        DWORD written = 0;
        const DWORD size = DWORD(qMin(kMostPerWrite, bytes.size() - at));
        if (WriteFile(file, bytes.constData() + at, size, &written, nullptr) == 0 || written == 0)
            return false;
        at += written;
    }
    return true;
}

bool moveTo(HANDLE file, qint64 offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool setLength(HANDLE file, qint64 length) {
    return moveTo(file, length) && SetEndOfFile(file) != 0;
}

// The old script is written over, not emptied first: the room for the new one is taken
// before anything changes, so that a full disk or a quota leaves it as it was. A crash in
// the middle of the write is what this does not guard against.
bool overwrite(HANDLE file, const QByteArray &bytes) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) == 0 ||
        !setLength(file, qMax<qint64>(size.QuadPart, bytes.size())))
        return false;
    return moveTo(file, 0) && writeWhole(file, bytes) && setLength(file, bytes.size()) &&
           FlushFileBuffers(file) != 0;
}

// A disk file is written over; a device or a pipe gets the bytes as they are (flushing a
// pipe would wait for its reader).
ScriptResult writeInPlace(const QString &fileName, const QByteArray &bytes) {
    const HANDLE file =
        CreateFileW(win32Name(fileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ScriptResult::OpenFailed;
    const bool written =
        GetFileType(file) == FILE_TYPE_DISK ? overwrite(file, bytes) : writeWhole(file, bytes);
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? ScriptResult::Written : ScriptResult::WriteFailed;
}

// The new file while it exists, for the console's handler to remove when the run is
// stopped. The lock keeps the handler and the replace apart: once the handler has it, it
// keeps it until the process has ended, so nothing takes the script's place after that.
std::mutex replacementLock;
std::wstring pendingReplacement;

BOOL WINAPI removeReplacementOnStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    replacementLock.lock();
    if (!pendingReplacement.empty())
        DeleteFileW(pendingReplacement.c_str());
    return FALSE; // Windows' own handler then ends the process as it would have
}

void removeReplacement() {
    const std::lock_guard<std::mutex> hold(replacementLock);
    DeleteFileW(pendingReplacement.c_str());
    pendingReplacement.clear();
}

// A new file's name in the directory of `fileName`.
QString nameBeside(const QString &fileName) {
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/') +
           QString::fromLatin1(newFileBaseName());
}

// The new file beside `target`, or INVALID_HANDLE_VALUE with the reason in `error`. It
// may be removed while open, by the console's handler.
HANDLE createBeside(const QString &target, std::wstring *name, DWORD *error) {
    static const bool handled = SetConsoleCtrlHandler(removeReplacementOnStop, TRUE) != 0;
    Q_UNUSED(handled);
    for (int attempt = 0; attempt < kNewFileNameAttempts; ++attempt) {
        *name = win32Name(nameBeside(target));
        const std::lock_guard<std::mutex> hold(replacementLock);
        const HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            pendingReplacement = *name;
            return file;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

// A script that exists is replaced with ReplaceFileW, not renamed over with MoveFileExW:
// a renamed file keeps what it was made with (the directory's inherited ACL, no
// attributes, no other streams, a new creation time), while ReplaceFileW gives the new
// file the old one's ACL, attributes, named streams, creation time and short name. A
// script not there yet is the new file renamed, written through to the disk.
DWORD takePlace(const std::wstring &replacement, const std::wstring &target, bool exists) {
    const std::lock_guard<std::mutex> hold(replacementLock);
    const BOOL done =
        exists ? ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)
               : MoveFileExW(replacement.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const DWORD error = done != 0 ? DWORD(ERROR_SUCCESS) : GetLastError();
    if (done != 0)
        pendingReplacement.clear();
    return error;
}

// ReplaceFileW merges the old script's attributes into the new file; given them before,
// the new file has them also where a replace is a plain rename (Wine's).
bool takeAttributes(const std::wstring &replacement, DWORD attributes) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return (attributes & kept) == 0 ||
           SetFileAttributesW(replacement.c_str(), attributes & kept) != 0;
}

bool exists(const std::wstring &name) {
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Where the replace is refused the script itself may still be written: it is open in
// another program that shares it, or the caller may write it but not remove it.
bool refused(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return true;
    default:
        return false;
    }
}

// What any replace needs of the script: that it may be removed. Asked first, a script
// another program holds open is written in place without a new file made in vain (and
// without the empty file Wine's ReplaceFileW leaves beside it then).
DWORD removalRefusal(const std::wstring &target) {
    const HANDLE file =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

ScriptResult replaceWithNewFile(const WriteTarget &target, const QByteArray &bytes) {
    std::wstring replacementName;
    DWORD error = ERROR_SUCCESS;
    const HANDLE replacement = createBeside(target.fileName, &replacementName, &error);
    // Only a directory that refuses new files sends the script to be written in place;
    // a full disk or a quota is a failed write, the old script as it was.
    if (replacement == INVALID_HANDLE_VALUE)
        return error == ERROR_ACCESS_DENIED ? writeInPlace(target.fileName, bytes)
                                            : ScriptResult::WriteFailed;
    // On the disk before it takes the script's place: after a power loss the name holds
    // the old script or all of the new one, never a file still empty.
    const bool written = writeWhole(replacement, bytes) && FlushFileBuffers(replacement) != 0;
    const bool closed = CloseHandle(replacement) != 0;
    if (!written || !closed) {
        removeReplacement();
        return ScriptResult::WriteFailed;
    }
    // What the new file cannot carry is kept by writing the script itself.
    if (!takeAttributes(replacementName, target.attributes)) {
        removeReplacement();
        return writeInPlace(target.fileName, bytes);
    }
    const std::wstring targetName = win32Name(target.fileName);
    const bool existed = target.kind == WriteTargetKind::RegularFile;
    error = takePlace(replacementName, targetName, existed);
    // Without a backup name ReplaceFileW may give up with the old script gone and the
    // new file still beside it: the new file then takes the empty place.
    if (error != ERROR_SUCCESS && existed && !exists(targetName))
        error = takePlace(replacementName, targetName, false);
    if (error == ERROR_SUCCESS)
        return ScriptResult::Written;
    removeReplacement();
    return refused(error) ? writeInPlace(target.fileName, bytes) : ScriptResult::WriteFailed;
}

} // namespace

ScriptResult replaceFileContents(const QString &fileName, const QByteArray &bytes) {
    const WriteTarget target = examineWriteTarget(fileName);
    if (target.kind == WriteTargetKind::ReadOnlyFile)
        return ScriptResult::OpenFailed;
    if (target.kind == WriteTargetKind::Other)
        return writeInPlace(fileName, bytes);
    // A new file would take the place of one name only: the others would keep the old
    // script.
    if (target.links > 1)
        return writeInPlace(target.fileName, bytes);
    if (target.kind == WriteTargetKind::RegularFile &&
        refused(removalRefusal(win32Name(target.fileName))))
        return writeInPlace(target.fileName, bytes);
    return replaceWithNewFile(target, bytes);
}

} // namespace fenwyn
