#include "process_runner.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#endif
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<char *> pointersTo(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A pipe whose reading end is closed already: every write to it fails with EPIPE, and
// raises SIGPIPE unless the writer ignores it.
int pipeWithoutReader() {
    int ends[2];
    if (pipe(ends) != 0)
        _exit(125);
    close(ends[0]);
    return ends[1];
}

// Root reads and writes past the permission bits through these capabilities. Dropped
// from the bounding set, they are not given back when the program starts; to anyone but
// root the call is refused and changes nothing, as nothing needs changing.
void holdToPermissions() {
#ifdef __linux__
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
#endif
}

[[noreturn]] void becomeChild(const std::string &program, const ProcessRun &run, int outPipe,
                              int errPipe) {
    const int nullInput = open("/dev/null", O_RDONLY);
    dup2(nullInput, 0);
    if (run.closedStandardInput)
        close(0);
    dup2(outPipe, 1);
    dup2(run.closedStandardError ? pipeWithoutReader() : errPipe, 2);
    signal(SIGPIPE, SIG_DFL); // as a shell starts it, whatever this process does
    signal(SIGXFSZ, SIG_DFL);
    if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0)
        _exit(126);
    if (run.addressSpaceLimit != 0) {
        const rlimit limit{run.addressSpaceLimit, run.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (run.fileSizeLimit != 0) {
        const rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (run.heldToPermissions)
        holdToPermissions();
    std::vector<std::string> argumentWords{program};
    argumentWords.insert(argumentWords.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> environment = run.environment;
    std::vector<char *> argv = pointersTo(argumentWords);
    std::vector<char *> envp = pointersTo(environment);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

} // namespace

ProcessResult runProcess(const std::string &program, const ProcessRun &run) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        becomeChild(program, run, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > run.timeoutSeconds) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(streams, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &stream : streams) {
        if (stream.fd >= 0)
            close(stream.fd);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.peakMemoryKiB = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
