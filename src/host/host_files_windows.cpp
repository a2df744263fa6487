#include "host/host_files.h"

#include "host/file_steps.h"

#include <QDir>

#include <windows.h>

#include <atomic>
#include <cstdlib>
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

bool startsWith(const std::wstring &text, const wchar_t *start) {
    return text.rfind(start, 0) == 0;
}

// The absolute name Windows reads a name as, "" where it cannot tell.
std::wstring fullName(const std::wstring &given) {
    std::wstring full(given.size() + MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return {};
        const bool fits = length < full.size();
        full.resize(length);
        if (fits)
            return full;
    }
    return {};
}

// A name as Windows takes it whatever its length. Up to MAX_PATH Windows reads the name
// itself; past it only the \\?\ form, which Windows does not read, reaches the file. So
// that a name means there what it means in a short directory, that form is made from
// Windows' own reading of the name: trailing dots and spaces dropped, NUL or CON the
// devices (\\.\NUL, passed on as it is).
std::wstring win32Name(const QString &fileName) {
    const std::wstring given = QDir::toNativeSeparators(fileName).toStdWString();
    if (startsWith(given, L"\\\\?\\"))
        return given;
    const std::wstring full = fullName(given);
    // MAX_PATH less 12 is the longest directory name Windows takes: an 8.3 name must fit.
    if (full.size() < MAX_PATH - 12)
        return given;
    if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\"))
        return full;
    if (startsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// NtSetInformationFile, NtQueryInformationFile and NtQueryVolumeInformationFile, which
// every Windows from NT on has in ntdll (loaded in every process): through a file's
// handle, they reserve room and mark the file for removal, tell whether its removal is
// pending, and tell the free space of the file's own volume, which XP offers no other
// call for. Their structures as ntdll takes them.
struct IoStatus {
    union {
        LONG status;
        PVOID pointer;
    };
    ULONG_PTR information;
};
using FileInformationFunction = LONG(NTAPI *)(HANDLE, IoStatus *, PVOID, ULONG, int);
constexpr int kFileStandardInformation = 5;
constexpr int kFileDispositionInformation = 13;
constexpr int kFileAllocationInformation = 19;
constexpr int kFileFsSizeInformation = 3;
constexpr int kFileFsFullSizeInformation = 7;
constexpr LONG kStatusDiskFull = LONG(0xC000007F);
constexpr LONG kStatusNotImplemented = LONG(0xC0000002);

FileInformationFunction ntdllFunction(const char *name) {
    return reinterpret_cast<FileInformationFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

LONG called(FileInformationFunction function, HANDLE file, void *information, ULONG size,
            int kind) {
    IoStatus status{};
    return function != nullptr ? function(file, &status, information, size, kind)
                               : kStatusNotImplemented;
}

LONG setFileInformation(HANDLE file, void *information, ULONG size, int kind) {
    static const FileInformationFunction function = ntdllFunction("NtSetInformationFile");
    return called(function, file, information, size, kind);
}

LONG queryFileInformation(HANDLE file, void *information, ULONG size, int kind) {
    static const FileInformationFunction function = ntdllFunction("NtQueryInformationFile");
    return called(function, file, information, size, kind);
}

LONG queryVolumeInformation(HANDLE file, void *information, ULONG size, int kind) {
    static const FileInformationFunction function = ntdllFunction("NtQueryVolumeInformationFile");
    return called(function, file, information, size, kind);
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

// Every file is shared with readers, writers and removers, a new one too: a second run
// that opens the new file another run made takes turns with it (that run holding the
// access to remove it again) instead of failing.
constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openName(const QString &name, DWORD access, DWORD disposition) {
    return CreateFileW(win32Name(name).c_str(), access, kShared, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

OpenedFile notOpened(DWORD error) {
    return {lacksRoom(error) ? OpenedKind::DiskFailed : OpenedKind::Refused};
}

// Where the one call is refused (the file there may not be removed by this caller, or
// its holder does not share that): the exclusive create, and on a name that is taken, or
// a directory this caller may not add to, the existing file's open.
OpenedFile createExclusively(const QString &name) {
    const HANDLE file = openName(name, GENERIC_WRITE | DELETE, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE)
        return described(file, OpenedKind::CreatedFile);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)
        return {OpenedKind::NameTaken};
    return notOpened(error);
}

// One call, no window between two: OPEN_ALWAYS makes the file or opens the one there, and
// says which. A new file is opened with the access to remove it again.
OpenedFile createFile(const QString &name) {
    const HANDLE file = openName(name, GENERIC_WRITE | DELETE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return createExclusively(name);
        return notOpened(error);
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    return described(file, existed ? OpenedKind::ExistingFile : OpenedKind::CreatedFile);
}

OpenedFile openExistingFile(const QString &name) {
    const HANDLE file = openName(name, GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
        return notOpened(GetLastError());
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

struct StandardInformation {
    LARGE_INTEGER allocationSize, endOfFile;
    ULONG numberOfLinks;
    BOOLEAN deletePending, directory;
};

// A file whose removal is pending keeps its name until its last handle is closed, but
// the name can no longer be opened; Wine never reports one pending.
bool stillNamed(FileHandle file, const QString &) {
    StandardInformation information{};
    return queryFileInformation(handleOf(file), &information, sizeof information,
                                kFileStandardInformation) < 0 ||
           information.deletePending == 0;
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

// The free room of a volume in its allocation units.
struct VolumeRoom {
    ULONGLONG freeUnits = 0;
    ULONGLONG unitBytes = 0; // 0: not known
};

struct FullSizeInformation {
    LARGE_INTEGER totalUnits, callerAvailableUnits, actualAvailableUnits;
    ULONG sectorsPerUnit, bytesPerSector;
};
struct SizeInformation {
    LARGE_INTEGER totalUnits, availableUnits;
    ULONG sectorsPerUnit, bytesPerSector;
};

// The room left to this caller, quotas counted, on the volume the open file is on, be it
// reached through a link or a mount point. FileFsSizeInformation tells the same where a
// Windows has no FileFsFullSizeInformation.
VolumeRoom roomOnVolumeOf(HANDLE file) {
#ifndef FENWYN_FORCE_XP_FALLBACKS
    FullSizeInformation full{};
    if (queryVolumeInformation(file, &full, sizeof full, kFileFsFullSizeInformation) >= 0)
        return {ULONGLONG(full.callerAvailableUnits.QuadPart),
                ULONGLONG(full.sectorsPerUnit) * full.bytesPerSector};
#endif
    SizeInformation size{};
    if (queryVolumeInformation(file, &size, sizeof size, kFileFsSizeInformation) >= 0)
        return {ULONGLONG(size.availableUnits.QuadPart),
                ULONGLONG(size.sectorsPerUnit) * size.bytesPerSector};
    return {};
}

// Where the file system cannot reserve: whether the units a file of `size` bytes takes
// beyond those of its `length` are free.
bool fitsInFreeSpace(HANDLE file, qint64 length, qint64 size) {
    const VolumeRoom room = roomOnVolumeOf(file);
    if (room.unitBytes == 0)
        return false;
    const auto units = [&](qint64 bytes) {
        return (ULONGLONG(bytes) + room.unitBytes - 1) / room.unitBytes;
    };
    return room.freeUnits >= units(size) - units(length);
}

// The allocation size takes the room without moving the end of the file; it never goes
// below the file's length, which would cut the file.
bool reserveSpace(FileHandle file, const QString &, qint64 size) {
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
    return status != kStatusDiskFull && fitsInFreeSpace(handleOf(file), length, size);
}

// The console's stop events (Ctrl+C, Ctrl+Break, a closed console, a logoff, a shutdown)
// reach this handler in a thread of its own, from the start of the process on. It ends
// the process as Windows would, but never during a write: it takes the mutex a write
// holds, waiting for it where it must, and ends the process still holding it, so that no
// write starts after it either. A Ctrl+C the caller ignores never reaches it.
std::mutex writeWindow;
std::atomic<bool> stopCame{false};
constexpr UINT kEndedByConsole = 0xC000013A; // STATUS_CONTROL_C_EXIT, as Windows ends it

[[noreturn]] void endByTheStop() {
    TerminateProcess(GetCurrentProcess(), kEndedByConsole);
    std::abort(); // TerminateProcess of its own process does not return
}

BOOL WINAPI endOnceWritten(DWORD) {
    stopCame = true;
    writeWindow.lock();
    endByTheStop();
}

void handleConsoleStops() {
    static const bool handled = SetConsoleCtrlHandler(endOnceWritten, TRUE) != 0;
    Q_UNUSED(handled);
}

void holdStops() {
    handleConsoleStops();
    writeWindow.lock();
}

// A stop that came meanwhile ends the process here, before the run goes on to say
// anything: the handler, which waits for the mutex, might not be scheduled before it.
void releaseStops() {
    if (stopCame)
        endByTheStop();
    writeWindow.unlock();
}

bool stopPending() {
    return stopCame;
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

// Ctrl+C at any time before the write ends the process as Windows' own handler would.
void prepareHostProcess() {
    handleConsoleStops();
}

const FileSteps &hostFileSteps() {
    static const FileSteps steps{
        createFile,       openExistingFile,  callersStream, tryLockFile,  stillNamed,
        tickMilliseconds, pauseFor,          fileSize,      reserveSpace, holdStops,
        releaseStops,     stopPending,       writeAll,      cutTo,        flushFile,
        flushName,        removeCreatedFile, closeFile};
    return steps;
}

} // namespace fenwyn
