// A temporary working directory holding a Visual Studio installation below Tools/VC,
// found by the tool as VCInstallDir=Tools\VC\ relative to it, and what the tool gives
// that depends on the host, stated once for every test that runs it.
#pragma once

#include "process_runner.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <string>
#include <vector>

#ifdef _WIN32
constexpr bool kWindowsHost = true;
constexpr int kStatusMinusOne = -1; // the parent gets all 32 bits of the exit code
#else
constexpr bool kWindowsHost = false;
constexpr int kStatusMinusOne = 255; // a POSIX parent sees the low 8 bits
#endif

// Standard error is a text-mode stream: on Windows every '\n' written arrives as CR LF.
std::string onStandardError(std::string lines);

class ToolHome {
public:
    ToolHome();

    QString configurationPath() const;
    void writeConfiguration(const QByteArray &bytes) const;
    // The file of that name (its bytes as the file system takes them) below the
    // directory; "<missing>" when it cannot be read.
    std::string file(const char *name) const;
    // The directory as the host writes it (with '\' on Windows).
    std::string nativePath() const;

    // Runs the built tool with only the variables a Visual Studio prompt sets (when
    // `prompt`) and `extra`.
    ProcessResult run(std::vector<std::string> arguments, std::vector<std::string> extra = {},
                      bool prompt = true, unsigned long long addressSpaceLimit = 0) const;
    ProcessResult run(ProcessRun request, bool prompt = true) const;

    QTemporaryDir directory;
};
