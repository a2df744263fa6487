// The tool's home in a test: a temporary working directory holding a Visual Studio
// installation below Tools/VC, found by the tool as VCInstallDir=Tools\VC\ relative to
// it, and the runs of the built tool (and of cmd.exe) there.
#pragma once

#include "process_runner.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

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

    // A second name for the file `existing` below the directory (a hard link).
    bool hardLink(const char *existing, const char *name) const;
    // The attributes of the file below the directory (FILE_ATTRIBUTE_*), set or read.
    // Windows only: elsewhere nothing is set and every file has none.
    bool setAttributes(const char *name, unsigned long attributes) const;
    unsigned long attributes(const char *name) const;

    // Runs the built tool with only the variables a Visual Studio prompt sets (when
    // `prompt`) and `extra`.
    ProcessResult run(std::vector<std::string> arguments, std::vector<std::string> extra = {},
                      bool prompt = true, unsigned long long addressSpaceLimit = 0) const;
    ProcessResult run(ProcessRun request, bool prompt = true) const;

    // Writes `lines` as the batch file `name` in the directory and runs it there with
    // Windows' cmd.exe, as a user would, with only the variables of `environment`. With
    // `unicode` (cmd /u) what cmd writes to a file is UTF-16.
    ProcessResult runBatch(const char *name, const QByteArray &lines,
                           std::vector<std::string> environment = {}, bool unicode = false) const;

    QTemporaryDir directory;

private:
    // The file of that name below the directory: the runner hands Windows the tests'
    // words as UTF-8, a POSIX file system takes bytes.
    QString pathOf(const char *name) const;
};
