/*
 * Points file descriptor 2 at a log file while a StderrCapture is active, so writes that bypass
 * stdio are caught too; finish() puts the old descriptor back and returns the text.
 */
#include "stderr_capture.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opened once: a fuzz target captures twice per input, many thousand times a second.
int captureFile() {
    static const int fd = open(kCaptureFile, O_RDWR | O_CREAT | O_TRUNC, 0600);
    return fd;
}

} // namespace

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    captureFd = captureFile();
    if (captureFd < 0 || ftruncate(captureFd, 0) != 0 || lseek(captureFd, 0, SEEK_SET) != 0) {
        captureFd = -1;
        return;
    }
    savedStderr = dup(2);
    dup2(captureFd, 2);
}

StderrCapture::~StderrCapture() {
    finish();
}

std::string StderrCapture::finish() {
    std::string captured;
    if (captureFd < 0)
        return captured;
    // Text still buffered in stdio must reach the file before descriptor 2 points elsewhere.
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    lseek(captureFd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = read(captureFd, buffer, sizeof buffer)) > 0;)
        captured.append(buffer, static_cast<size_t>(got));
    // Turns the destructor's later finish() into a no-op.
    captureFd = -1;
    return captured;
}
