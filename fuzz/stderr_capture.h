// Collects what a call writes to standard error, so that a fuzz target can compare
// the message lines of two runs. A crash report during the call lands in the file
// named by kCaptureFile in the working directory.
#pragma once

#include <string>

constexpr char kCaptureFile[] = "fenwyn-fuzz-stderr.log";

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string finish();

private:
    int savedStderr = -1;
    int captureFd = -1;
};
