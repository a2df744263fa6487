// The script file on Windows while another program holds a byte-range lock on it (a
// wait that is bounded and said), and first runs of the tool at once on a new name.
#include "end_to_end.h"
#include "long_text.h"

#include <QDir>
#include <QFile>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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
    const char *scripts[] = {"env.bat", "twin.bat"};
    ProcessResult results[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::thread([&, i] {
            ProcessRun request;
            request.arguments = {"-sdk", "Future SDK", "-script", scripts[i]};
            request.timeoutSeconds = 40;
            results[i] = home.run(request);
        });
    }
    for (std::thread &run : runs)
        run.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(scripts[i]);
        expectRun(results[i], {{scripts[i]},
                               waitLine(scripts[i]) + heldLine(scripts[i]) + kNotWritten,
                               kStatusMinusOne});
        EXPECT_GE(results[i].seconds, 10.0);
        EXPECT_LT(results[i].seconds, 30.0);
    }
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
        std::vector<ProcessResult> results(kRunsAtOnce);
        std::vector<std::thread> runs;
        for (ProcessResult &result : results)
            runs.emplace_back([&] {
                result = home.run({"-sdk", "Future SDK", "-script", "env.bat"});
            });
        for (std::thread &run : runs)
            run.join();
        for (size_t i = 0; i < results.size(); ++i)
            expectRun(results[i], {{"run " + std::to_string(i)}, "", 0});
        EXPECT_SAME_TEXT(file("env.bat"), kFutureScript);
        EXPECT_EQ(names(), (Names{"Tools", "env.bat"}));
    }
}

} // namespace
