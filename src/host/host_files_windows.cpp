#include "host/host_files.h"

#include "host/file_steps.h"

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

// The runtime's split of the wide command line.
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

QList<CommandWord> hostCommandWords(int /*argumentCount*/, const char *const * /*argumentBytes*/) {
    const WideWords &wide = runtimeWideWords();
    QList<CommandWord> words;
    words.reserve(wide.count);
    for (int i = 0; i < wide.count; ++i)
        words.append(CommandWord{QString::fromLatin1(ansiCodePageBytes(wide.words[i])),
                                 QString::fromWCharArray(wide.words[i])});
    return words;
}

namespace {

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

// NtSetInformationFile, which every Windows from NT on has in ntdll (loaded in every
// process): it reserves room and marks a file for removal through its handle, which XP
// offers no other call for. Its structures as ntdll takes them.
struct IoStatus {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};
using SetInformationFunction = LONG(NTAPI *)(HANDLE, IoStatus *, PVOID, ULONG, int);
constexpr int kFileDispositionInformation = 13;
constexpr int kFileAllocationInformation = 19;
constexpr LONG kStatusDiskFull = LONG(0xC000007F);

LONG setFileInformation(HANDLE file, void *information, ULONG size, int kind) {
    static const auto function = reinterpret_cast<SetInformationFunction>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
    IoStatus status{};
    return function != nullptr ? function(file, &status, information, size, kind)
                               : LONG(0xC0000002); // STATUS_NOT_IMPLEMENTED
}

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

FileHandle handleValue(HANDLE file) {
    return reinterpret_cast<FileHandle>(file);
}

bool lacksRoom(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

OpenedFile described(HANDLE file, OpenedKind regularKind) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &information) == 0)
        return {OpenedKind::Stream, handleValue(file)};
    // Windows refuses to open such a file for writing; Wine opens it.
    const bool grantsWriting = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    return {regularKind, handleValue(file), grantsWriting};
}

constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A new file may be removed again through its handle.
OpenedFile createFile(const QString &name) {
    const HANDLE file = CreateFileW(win32Name(name).c_str(), GENERIC_WRITE | DELETE, kShared,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return described(file, OpenedKind::CreatedFile);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return {OpenedKind::NameTaken};
    return {lacksRoom(error) ? OpenedKind::DiskFailed : OpenedKind::Refused};
}

// A file is shared with readers and writers as before.
OpenedFile openExistingFile(const QString &name) {
    const HANDLE file = CreateFileW(win32Name(name).c_str(), GENERIC_WRITE, kShared, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {lacksRoom(GetLastError()) ? OpenedKind::DiskFailed : OpenedKind::Refused};
    return described(file, OpenedKind::ExistingFile);
}

FileHandle callersStream(FileHandle) {
    return kNoFileHandle;
}

LockAnswer tryLockFile(FileHandle file) {
    OVERLAPPED whole{};
    if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole) != 0)
        return LockAnswer::Taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockAnswer::HeldByAnother
                                                  : LockAnswer::NoLocksHere;
}

bool stillNamed(FileHandle, const QString &) {
    return true;
}

// GetTickCount wraps after 49 days; a difference of two readings does not.
qint64 tickMilliseconds() {
    static DWORD last = GetTickCount();
    static qint64 total = 0;
    const DWORD now = GetTickCount();
    total += qint64(DWORD(now - last));
    last = now;
    return total;
}

void pauseFor(int milliseconds) {
    Sleep(DWORD(milliseconds));
}

qint64 fileSize(FileHandle file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handleOf(file), &size) != 0 ? qint64(size.QuadPart) : -1;
}

// Where the file system cannot reserve: whether the bytes the file lacks are free to this
// caller, quotas counted.
bool fitsInFreeSpace(const QString &name, qint64 missing) {
    std::vector<wchar_t> volume(MAX_PATH + 1);
    ULARGE_INTEGER available{};
    return GetVolumePathNameW(win32Name(name).c_str(), volume.data(), DWORD(volume.size())) != 0 &&
           GetDiskFreeSpaceExW(volume.data(), &available, nullptr, nullptr) != 0 &&
           available.QuadPart >= ULONGLONG(missing);
}

// The allocation size takes the room without moving the end of the file; it never goes
// below the file's length, which would cut the file.
bool reserveSpace(FileHandle file, const QString &name, qint64 size) {
    if (size <= 0)
        return true;
    const qint64 length = fileSize(file);
    if (length < 0)
        return false;
    if (size <= length)
        return true;
    LARGE_INTEGER allocation;
    allocation.QuadPart = size;
    const LONG status = setFileInformation(handleOf(file), &allocation, sizeof allocation,
                                           kFileAllocationInformation);
    if (status >= 0)
        return true;
    return status != kStatusDiskFull && fitsInFreeSpace(name, size - length);
}

// The console's stop events (Ctrl+C, Ctrl+Break, a closed window) reach a handler in a
// thread of their own: it waits here until the file is whole, then lets Windows end the
// process as it would have.
std::mutex writeWindow;

BOOL WINAPI waitForTheWrite(DWORD) {
    const std::lock_guard<std::mutex> waited(writeWindow);
    return FALSE;
}

void holdStops() {
    static const bool handled = SetConsoleCtrlHandler(waitForTheWrite, TRUE) != 0;
    Q_UNUSED(handled);
    writeWindow.lock();
}

void releaseStops() {
    writeWindow.unlock();
}

bool stopPending() {
    return false;
}

bool moveTo(HANDLE file, qint64 offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool writeAll(FileHandle handle, const QByteArray &bytes) {
    constexpr qint64 kMostPerWrite = 1 << 20;
    for (qint64 at = 0; at < bytes.size();) {
        DWORD written = 0;
        const DWORD size = DWORD(qMin(kMostPerWrite, bytes.size() - at));
        if (WriteFile(handleOf(handle), bytes.constData() + at, size, &written, nullptr) == 0 ||
            written == 0)
            return false;
        at += written;
    }
    return true;
}

bool cutTo(FileHandle file, qint64 size) {
    return moveTo(handleOf(file), size) && SetEndOfFile(handleOf(file)) != 0;
}

bool flushFile(FileHandle file) {
    return FlushFileBuffers(handleOf(file)) != 0;
}

// Windows gives a caller no flush of a directory's entries of its own; the new name is
// kept as the file system keeps it.
bool flushName(FileHandle, const QString &) {
    return true;
}

void removeCreatedFile(const OpenedFile &file, const QString &) {
    BOOLEAN removed = TRUE;
    setFileInformation(handleOf(file.handle), &removed, sizeof removed,
                       kFileDispositionInformation);
}

bool closeFile(FileHandle file) {
    return CloseHandle(handleOf(file)) != 0;
}

} // namespace

const FileSteps &hostFileSteps() {
    static const FileSteps steps{
        createFile,       openExistingFile,  callersStream, tryLockFile,  stillNamed,
        tickMilliseconds, pauseFor,          fileSize,      reserveSpace, holdStops,
        releaseStops,     stopPending,       writeAll,      cutTo,        flushFile,
        flushName,        removeCreatedFile, closeFile};
    return steps;
}

} // namespace fenwyn
