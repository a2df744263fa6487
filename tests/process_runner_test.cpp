// The runner starts a program as a user's shell would: with standard input, output and
// error and no other descriptor, whatever the runner itself holds open.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct DescriptorCase {
    const char *what;
    ProcessRun run;
    std::string descriptors; // what the program finds open, one a line
};

ProcessRun withClosedStandardInput() {
    ProcessRun run;
    run.closedStandardInput = true;
    return run;
}

ProcessRun withClosedStandardError() {
    ProcessRun run;
    run.closedStandardError = true;
    return run;
}

ProcessRun heldToPermissions() {
    ProcessRun run;
    run.heldToPermissions = true;
    return run;
}

TEST(RunProcess, GivesTheProgramOnlyItsStandardDescriptors) {
    const DescriptorCase cases[] = {
        {"as it is", ProcessRun{}, "0\n1\n2\n"},
        {"with standard input closed", withClosedStandardInput(), "1\n2\n"},
        {"with standard error's reader gone", withClosedStandardError(), "0\n1\n2\n"},
        {"held to permissions", heldToPermissions(), "0\n1\n2\n"},
    };
    for (const DescriptorCase &row : cases) {
        const ProcessResult result = runProcess(FENWYN_OPEN_DESCRIPTORS, row.run);
        EXPECT_EQ(result.standardOutput, row.descriptors) << row.what;
        EXPECT_EQ(result.exitStatus, 0) << row.what;
    }
}

// A runner whose own standard input and output are closed makes its pipes on 0 and 1:
// the end that becomes the program's standard output is descriptor 1 already, and must
// still be open in the program.
TEST(RunProcess, GivesTheStandardDescriptorsFromARunnerWithoutThem) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_GT(report[0], 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        close(0);
        close(1);
        const ProcessResult result = runProcess(FENWYN_OPEN_DESCRIPTORS, ProcessRun{});
        const std::string text =
            result.standardOutput.empty() ? "<nothing>" : result.standardOutput;
        _exit(write(report[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string seen;
    char buffer[256];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        seen.append(buffer, size_t(got));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, "0\n1\n2\n");
}

} // namespace
