#include "process_runner.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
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
    pointers.reserve(words.size() + 1);
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Every descriptor the runner makes is closed when the program starts: it gets 0, 1 and
// 2 as a shell gives them, and nothing else of this process. (The descriptors the
// runner makes are marked so from the start, so that one made while another thread
// starts a program does not reach that one either.)
bool closedOnExecPipe(int ends[2]) {
    return pipe2(ends, O_CLOEXEC) == 0;
}

// Makes `descriptor` the program's `target` (0, 1 or 2), open when it starts. dup2 gives a
// copy without close-on-exec; a descriptor that is the target already keeps its flag, so
// that is cleared instead.
void becomeStandard(int descriptor, int target) {
    if (descriptor == target)
        fcntl(descriptor, F_SETFD, 0);
    else
        dup2(descriptor, target);
}

// What the runner inherited without close-on-exec (from whatever started the tests) is
// not passed on either.
void closeEveryOtherDescriptor() {
#ifdef __linux__
    if (close_range(3, ~0U, 0) == 0)
        return;
#endif
    const long limit = sysconf(_SC_OPEN_MAX);
    for (long descriptor = 3; descriptor < limit && descriptor < 65536; ++descriptor)
        close(int(descriptor));
}

// A pipe whose reading end is closed already: every write to it fails with EPIPE, and
// raises SIGPIPE unless the writer ignores it.
int pipeWithoutReader() {
    int ends[2];
    if (!closedOnExecPipe(ends))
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
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    becomeStandard(nullInput, 0);
    if (run.closedStandardInput)
        close(0);
    if (!run.standardOutputAppendsTo.empty()) {
        const int log = open(run.standardOutputAppendsTo.c_str(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log < 0)
            _exit(124);
        becomeStandard(log, 1);
    } else {
        becomeStandard(outPipe, 1);
    }
    if (run.closedStandardOutput)
        close(1);
    becomeStandard(run.closedStandardError ? pipeWithoutReader() : errPipe, 2);
    signal(SIGPIPE, SIG_DFL); // as a shell starts it, whatever this process does
    signal(SIGXFSZ, SIG_DFL);
    for (const int ignored : run.ignoredSignals)
        signal(ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0)
        _exit(126);
    const rlimit noCore{0, 0}; // a signal that dumps core leaves nothing beside the test
    setrlimit(RLIMIT_CORE, &noCore);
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
    if (run.asUser >= 0 && (setgroups(0, nullptr) != 0 || setgid(gid_t(run.asUser)) != 0 ||
                            setuid(uid_t(run.asUser)) != 0))
        _exit(123);
    std::vector<std::string> argumentWords{program};
    argumentWords.insert(argumentWords.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> environment = run.environment;
    std::vector<char *> argv = pointersTo(argumentWords);
    std::vector<char *> envp = pointersTo(environment);
    closeEveryOtherDescriptor();
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

} // namespace

ProcessResult runProcess(const std::string &program, const ProcessRun &run) {
    int outPipe[2];
    int errPipe[2];
    if (!closedOnExecPipe(outPipe))
        return {};
    if (!closedOnExecPipe(errPipe)) {
        close(outPipe[0]);
        close(outPipe[1]);
        return {};
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        becomeChild(program, run, outPipe[1], errPipe[1]);
    if (run.startedAs != nullptr)
        run.startedAs->store(child);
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
