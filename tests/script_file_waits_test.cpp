// The script file while another program holds it: a wait that is bounded and said, stops
// that end it, many runs of the tool at once, and an open that may wait for ever; on
// Windows a byte-range lock another program holds, and first runs at once on a new name.
#include "end_to_end.h"
#include "long_text.h"

#include <QFile>

#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <QDir>

#include <windows.h>

#include <atomic>
#else
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const std::string kNotWritten = "Could not write target script file\n";

std::string waitLine(const std::string &name) {
    return "Another program holds the script file, waiting for it: \"" + name + "\" \n";
}

std::string heldLine(const std::string &name) {
    return "Another program held the script file for 10 seconds: \"" + name + "\" \n";
}

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(configurationOf(futurePlatform())) {}
};

// Starts every run at the same time and gives their results once all have ended.
std::vector<ProcessResult> runAtOnce(const ToolHome &home,
                                     const std::vector<ProcessRun> &requests) {
    std::vector<ProcessResult> results(requests.size());
    std::vector<std::thread> runs;
    runs.reserve(requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        runs.emplace_back([&, i] { results[i] = home.run(requests[i]); });
    for (std::thread &run : runs)
        run.join();
    return results;
}

ProcessRun scriptRun(const std::string &script) {
    ProcessRun request;
    request.arguments = {"-sdk", "Future SDK", "-script", script};
    request.timeoutSeconds = 40;
    return request;
}

// Runs the tool on each of the script names at the same time, while another program holds
// the script: each run says that it waits, then gives up after the bound with the reason.
void expectEachRunGivesUpWaiting(const ToolHome &home, const std::vector<std::string> &scripts) {
    std::vector<ProcessRun> requests;
    requests.reserve(scripts.size());
    for (const std::string &script : scripts)
        requests.push_back(scriptRun(script));
    const std::vector<ProcessResult> results = runAtOnce(home, requests);
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(scripts[i]);
        expectRun(results[i], {{scripts[i]},
                               waitLine(scripts[i]) + heldLine(scripts[i]) + kNotWritten,
                               kStatusMinusOne});
        EXPECT_GE(results[i].seconds, 10.0);
        EXPECT_LT(results[i].seconds, 30.0);
    }
}

// Runs the tool `count` times at once on env.bat: each writes the script and says nothing.
void expectRunsAtOnceEachWriteTheScript(const ToolHome &home, int count) {
    const std::vector<ProcessResult> results =
        runAtOnce(home, std::vector<ProcessRun>(count, scriptRun("env.bat")));
    for (size_t i = 0; i < results.size(); ++i)
        expectRun(results[i], {{"run " + std::to_string(i)}, "", 0});
}

#ifndef _WIN32

// Another user's program that may only read the script and holds a shared lock on it
// (`flock -s env.bat sleep ...` run by nobody), for a while or until the test ends.
class LockHolder {
public:
    LockHolder(const QString &name, int seconds) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const QByteArray path = QFile::encodeName(name);
        holder = fork();
        if (holder == 0) {
            close(ready[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(1);
            const int file = open(path.constData(), O_RDONLY);
            if (file < 0 || flock(file, LOCK_SH) != 0 || ::write(ready[1], "x", 1) != 1)
                _exit(1);
            for (int slept = 0; seconds < 0 || slept < seconds; ++slept)
                sleep(1);
            _exit(0);
        }
        close(ready[1]);
        char answer = 0;
        holding = holder > 0 && read(ready[0], &answer, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder() {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }
    bool holds() const { return holding; }

private:
    pid_t holder = -1;
    bool holding = false;
};

// Where a process waits in the kernel (its wchan), "" once it has ended.
std::string waitingIn(long process) {
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(process));
    return wchan.open(QIODevice::ReadOnly) ? wchan.readAll().toStdString() : std::string();
}

// Whether the run got as far as waiting there within a few seconds.
bool reachedWait(const std::atomic<long> &process, const char *where) {
    for (int looked = 0; looked < 500; ++looked) {
        const long started = process.load();
        if (started > 0 && waitingIn(started) == where)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A run sent `signal` once it waits in the kernel at `where`; `waited` whether it got there.
struct SignalledRun {
    ProcessResult result;
    bool waited = false;
};

SignalledRun runSignalledWhileWaiting(const ToolHome &home, ProcessRun request, const char *where,
                                      int signal) {
    std::atomic<long> process{0};
    request.startedAs = &process;
    SignalledRun run;
    std::thread running([&] { run.result = home.run(request); });
    run.waited = reachedWait(process, where);
    if (process.load() > 0)
        kill(pid_t(process.load()), signal);
    running.join();
    return run;
}

// A run that waits polls the lock, and sleeps between the tries.
constexpr const char *kPolling = "hrtimer_nanosleep";

class HeldScript : public Fenwyn {
protected:
    void SetUp() override {
        Fenwyn::SetUp();
        // The other user must reach the script to read it.
        ASSERT_EQ(chmod(QFile::encodeName(home.directory.path()).constData(), 0755), 0);
        writeFile("env.bat", kOldScript);
    }
    QString script() const { return home.directory.filePath(QStringLiteral("env.bat")); }
};

// A lock held for ever by someone who may only read the script: the run says that it
// waits, gives up after ten seconds with the reason, and the old script stays, through a
// link as by its own name. (The two runs wait side by side.)
TEST_F(HeldScript, GivesUpOnALockAnotherUserHoldsForEver) {
    ASSERT_TRUE(QFile::link(script(), home.directory.filePath(QStringLiteral("link.bat"))));
    LockHolder holder(script(), -1);
    ASSERT_TRUE(holder.holds());
    expectEachRunGivesUpWaiting(home, {"env.bat", "link.bat"});
    EXPECT_SAME_TEXT(file("env.bat"), kOldScript);
    EXPECT_EQ(names(), (Names{"Tools", "env.bat", "link.bat"}));
}

// Let go of after a second, the script is written; the wait was long enough to be said.
TEST_F(HeldScript, WritesOnceTheOtherProgramLetsGo) {
    LockHolder holder(script(), 1);
    ASSERT_TRUE(holder.holds());
    const ProcessResult result = run({"-sdk", "Future SDK", "-script", "env.bat"});
    expectRun(result, {{"released"}, waitLine("env.bat"), 0});
    EXPECT_GE(result.seconds, 0.5);
    EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
}

// A stop signal ends the wait at once, without a failure line; the old script stays.
TEST_F(HeldScript, EndsTheWaitAtAStopSignal) {
    LockHolder holder(script(), -1);
    ASSERT_TRUE(holder.holds());
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
        SCOPED_TRACE(stop);
        ProcessRun request;
        request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
        const SignalledRun run = runSignalledWhileWaiting(home, request, kPolling, stop);
        ASSERT_TRUE(run.waited) << "the run never waited for the lock";
        const ProcessResult &result = run.result;
        EXPECT_EQ(result.signal, stop);
        // Said or not, depending on how far the wait had got: never a failure.
        EXPECT_TRUE(result.standardError.empty() || result.standardError == waitLine("env.bat"))
            << result.standardError;
        EXPECT_LT(result.seconds, 5.0);
        EXPECT_SAME_TEXT(file("env.bat"), kOldScript);
    }
}

// Under nohup SIGHUP is ignored: it comes, stays ignored, and the run goes on waiting
// until the other program lets go, then writes.
TEST_F(HeldScript, GoesOnWaitingThroughAnIgnoredHangup) {
    LockHolder holder(script(), 2);
    ASSERT_TRUE(holder.holds());
    ProcessRun request;
    request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
    request.ignoredSignals = {SIGHUP};
    const SignalledRun run = runSignalledWhileWaiting(home, request, kPolling, SIGHUP);
    ASSERT_TRUE(run.waited) << "the run never waited for the lock";
    const ProcessResult &result = run.result;
    expectRun(result, {{"nohup"}, waitLine("env.bat"), 0});
    EXPECT_GE(result.seconds, 1.0);
    EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
}

// Fifty runs at once on one script, new or there before, take turns well within the
// time after which a wait is said: each writes it, none says a word.
TEST_F(Fenwyn, FiftyRunsAtOnceEachWriteTheScriptWithoutAWord) {
    for (const bool scriptBefore : {false, true}) {
        SCOPED_TRACE(scriptBefore ? "there before" : "new");
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        if (scriptBefore)
            writeFile("env.bat", kOldScript + std::string(2000, 'x'));
        expectRunsAtOnceEachWriteTheScript(home, 50);
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
    }
}

// A FIFO with no reader: the open waits for one, and Ctrl+C ends the run at once, since
// nothing of the run's exists yet.
TEST_F(Fenwyn, EndsAtOnceWhenStoppedOpeningAPipeWithNoReader) {
    const QByteArray fifo = QFile::encodeName(home.directory.filePath(QStringLiteral("env.bat")));
    ASSERT_EQ(mkfifo(fifo.constData(), 0644), 0);
    ProcessRun request;
    request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
    const SignalledRun run = runSignalledWhileWaiting(home, request, "wait_for_partner", SIGINT);
    ASSERT_TRUE(run.waited) << "the run never waited for a reader";
    const ProcessResult &result = run.result;
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_SAME_TEXT(result.standardError, "");
    EXPECT_LT(result.seconds, 5.0);
    struct stat status {};
    ASSERT_EQ(lstat(fifo.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

#ifdef FENWYN_FAULT_SHIM
// A run makes a new script and is held half way through its write; two more runs wait
// for it: one stopped, one that runs out of time. Neither removes or touches the file the
// first one writes, which ends whole.
TEST_F(Fenwyn, LeavesANewScriptAnotherRunWritesWholeWhenStoppedOrOutOfTime) {
    const QByteArray list = QByteArray("C:\\include;").repeated(300);
    writeConfiguration("<R>" + platform("Future SDK", "5", "i", "l", "p") +
                       platform("Wide SDK", "5", list, list, list) + "</R>");
    expectRun(run({"-sdk", "Wide SDK", "-script", "wide.bat"}), {{"wide"}, "", 0});
    const std::string wide = file("wide.bat");
    const std::string mark = home.directory.filePath(QStringLiteral("pause")).toStdString();
    ProcessRun first;
    first.arguments = {"-sdk", "Wide SDK", "-script", "env.bat"};
    first.environment = faults("env.bat", {"FENWYN_FAULT_PAUSE=" + mark});
    first.timeoutSeconds = 40;
    ProcessResult firstResult;
    std::thread firstRun([&] { firstResult = home.run(first); });
    if (!reachesPausePoint(mark)) {
        firstRun.join();
        FAIL() << "the first run never paused in its write to the script";
    }
    std::atomic<long> stopped{0};
    ProcessRun stoppedRun;
    stoppedRun.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
    stoppedRun.startedAs = &stopped;
    ProcessResult stoppedResult;
    std::thread stoppedThread([&] { stoppedResult = home.run(stoppedRun); });
    ProcessRun timedRun = stoppedRun;
    timedRun.startedAs = nullptr;
    timedRun.timeoutSeconds = 40;
    ProcessResult timedResult;
    std::thread timedThread([&] { timedResult = home.run(timedRun); });
    const bool waiting = reachedWait(stopped, kPolling);
    if (stopped.load() > 0)
        kill(pid_t(stopped.load()), SIGTERM);
    stoppedThread.join();
    timedThread.join();
    writeFile("pause.go", "");
    firstRun.join();
    ASSERT_TRUE(waiting) << "the stopped run never waited for the lock";
    EXPECT_EQ(stoppedResult.signal, SIGTERM);
    expectRun(
        timedResult,
        {{"timed out"}, waitLine("env.bat") + heldLine("env.bat") + kNotWritten, kStatusMinusOne});
    expectRun(firstResult, {{"first"}, "", 0});
    EXPECT_SAME_TEXT(file("env.bat"), wide);
    EXPECT_EQ(names(), (Names{"Tools", "env.bat", "pause.go", "pause.reached", "wide.bat"}));
}
#endif

#else // _WIN32

// Another program that may only read the script, holding a shared lock on all of it
// (as a program that reads it does) until it lets go or the test ends.
class LockHolder {
public:
    explicit LockHolder(const QString &name)
        : file(CreateFileW(QDir::toNativeSeparators(name).toStdWString().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {
        OVERLAPPED whole{};
        holding = file != INVALID_HANDLE_VALUE &&
                  LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    }
    ~LockHolder() {
        letGo();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    bool holds() const { return holding; }
    void letGo() {
        OVERLAPPED whole{};
        if (holding.exchange(false))
            UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }

private:
    HANDLE file;
    std::atomic<bool> holding{false};
};

class HeldScript : public Fenwyn {
protected:
    void SetUp() override {
        Fenwyn::SetUp();
        writeFile("env.bat", kOldScript);
    }
    QString script() const { return home.directory.filePath(QStringLiteral("env.bat")); }
};

// A lock held for ever: the run says that it waits, gives up after ten seconds with the
// reason, and the old script stays, by its own name as by a second one. (The two runs
// wait side by side.)
TEST_F(HeldScript, GivesUpOnALockAnotherProgramHoldsForEver) {
    ASSERT_TRUE(home.hardLink("env.bat", "twin.bat"));
    LockHolder holder(script());
    ASSERT_TRUE(holder.holds());
    expectEachRunGivesUpWaiting(home, {"env.bat", "twin.bat"});
    EXPECT_SAME_TEXT(file("env.bat"), kOldScript);
    EXPECT_EQ(names(), (Names{"Tools", "env.bat", "twin.bat"}));
}

// Let go of once the run has said that it waits, the script is written.
TEST_F(HeldScript, WritesOnceTheOtherProgramLetsGo) {
    LockHolder holder(script());
    ASSERT_TRUE(holder.holds());
    ProcessRun request;
    request.arguments = {"-sdk", "Future SDK", "-script", "env.bat"};
    const std::string said = onStandardError(waitLine("env.bat"));
    request.watchStandardError = [&](const std::string &soFar) {
        if (soFar.find(said) != std::string::npos)
            holder.letGo();
    };
    const ProcessResult result = home.run(request);
    expectRun(result, {{"let go"}, waitLine("env.bat"), 0});
    EXPECT_LT(result.seconds, 10.0);
    EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
    EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
}

// Six first runs at once on one name that is not there yet, again and again: the run
// that makes the file shares it for removal, so the others open it and take turns
// instead of failing; every run writes it, none says a word.
TEST_F(Fenwyn, FirstRunsAtOnceOnANewNameEachWriteTheScript) {
    constexpr int kRounds = 25;
    constexpr int kRunsAtOnce = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QFile::remove(home.directory.filePath(QStringLiteral("env.bat")));
        expectRunsAtOnceEachWriteTheScript(home, kRunsAtOnce);
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
    }
}

#endif

} // namespace
