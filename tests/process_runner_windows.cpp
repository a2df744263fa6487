#include "process_runner.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The tests speak UTF-8; Windows takes UTF-16.
std::wstring widened(const std::string &utf8) {
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

// Quoted so that the C runtime's splitting of the command line gives the word back.
std::wstring quotedWord(const std::wstring &word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return word;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// "NAME=value" entries, each ended by a NUL, and one more NUL after the last. An empty
// value stays in the block: only SetEnvironmentVariable takes it for a removal.
std::wstring environmentBlock(const std::vector<std::string> &entries) {
    std::vector<std::wstring> wide;
    for (const std::string &entry : entries)
        wide.push_back(widened(entry));
    std::sort(wide.begin(), wide.end());
    std::wstring block;
    for (const std::wstring &entry : wide)
        block += entry + L'\0';
    if (block.empty())
        block += L'\0';
    return block + L'\0';
}

void drain(HANDLE pipe, std::string *sink, const std::function<void(const std::string &)> &onMore) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        sink->append(buffer, got);
        if (onMore)
            onMore(*sink);
    }
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe childWritesPipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe pipe;
    CreatePipe(&pipe.read, &pipe.write, &inheritable, 0);
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

} // namespace

ProcessResult runProcess(const std::string &program, const ProcessRun &run) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Pipe out = childWritesPipe();
    const Pipe err = childWritesPipe();
    HANDLE nullInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullInput;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;

    const std::wstring programPath = widened(program);
    std::wstring commandLine = widened(run.commandLine);
    if (run.commandLine.empty()) {
        commandLine = quotedWord(programPath);
        for (const std::string &argument : run.arguments)
            commandLine += L' ' + quotedWord(widened(argument));
    }
    std::wstring environment = environmentBlock(run.environment);
    const std::wstring directory = widened(run.workingDirectory);

    const auto started = std::chrono::steady_clock::now();
    PROCESS_INFORMATION process{};
    // A given line need not name the program in its first word.
    const BOOL created = CreateProcessW(
        run.commandLine.empty() ? nullptr : programPath.c_str(), commandLine.data(), nullptr,
        nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
        directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    CloseHandle(out.write);
    CloseHandle(err.write);
    CloseHandle(nullInput);
    ProcessResult result;
    if (created) {
        std::thread outReader([&] { drain(out.read, &result.standardOutput, {}); });
        std::thread errReader(
            [&] { drain(err.read, &result.standardError, run.watchStandardError); });
        if (WaitForSingleObject(process.hProcess, DWORD(run.timeoutSeconds * 1000)) ==
            WAIT_TIMEOUT) {
            result.timedOut = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        outReader.join();
        errReader.join();
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitStatus = int(code);
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
            result.peakMemoryKiB = long(memory.PeakWorkingSetSize / 1024);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CloseHandle(out.read);
    CloseHandle(err.read);
    return result;
}
