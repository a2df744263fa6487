// Runs a program the way a user's shell would, but with only the environment a test
// gives it, and collects what it wrote and how it ended.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct ProcessRun {
    std::vector<std::string> arguments;   // without the program itself
    std::vector<std::string> environment; // "NAME=value" entries, nothing else
    std::string workingDirectory;
    double timeoutSeconds = 20;
    unsigned long long addressSpaceLimit = 0; // bytes; 0 leaves it unlimited (POSIX only)
    // The size in bytes no file may grow past, 0 for none (POSIX only). A write past it
    // raises SIGXFSZ, which is left as a shell leaves it: it ends a program that does not
    // ignore it.
    unsigned long long fileSizeLimit = 0;
    // Run by root, the program still meets file permission bits as any user does (Linux).
    bool heldToPermissions = false;
    bool closedStandardError = false; // its reader is gone before the program writes (POSIX only)
    // Started with no standard input at all, so that the first file it opens gets
    // descriptor 0 (POSIX only).
    bool closedStandardInput = false;
    // Started with no standard output, so that the first file it opens gets descriptor 1
    // (POSIX only).
    bool closedStandardOutput = false;
    // Its standard output is this file, opened as a shell's `>>` opens it, in place of
    // the pipe the runner reads (POSIX only).
    std::string standardOutputAppendsTo;
    // Started as this user, in the group of the same number, by a runner that is root; -1
    // as the runner is (POSIX only).
    long asUser = -1;
    // Signals it starts with ignored, as nohup starts a program with SIGHUP (POSIX only).
    std::vector<int> ignoredSignals;
    // Set to the program's process id once it is started, for a test that signals it or
    // looks at it while it runs (POSIX only).
    std::atomic<long> *startedAs = nullptr;
    // The exact command line the program gets, word 0 included, instead of one quoted from
    // the program and `arguments` (Windows only: elsewhere a program gets words, not a line).
    std::string commandLine;
    // Called, while the program runs, with all it has written to standard error so far,
    // each time more comes: a test that answers what the program says (Windows only).
    std::function<void(const std::string &soFar)> watchStandardError;
};

struct ProcessResult {
    int exitStatus = -1; // 0..255 when the process exited; on Windows all 32 bits
    int signal = 0;      // the signal that ended it, or 0 (POSIX only)
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;
    double seconds = 0;
    long peakMemoryKiB = 0;
};

ProcessResult runProcess(const std::string &program, const ProcessRun &run);
