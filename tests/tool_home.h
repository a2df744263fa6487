// A temporary working directory holding a Visual Studio installation below Tools/VC,
// found by the tool as VCInstallDir=Tools\VC\ relative to it, and what the tool gives
// that depends on the host, stated once for every test that runs it.
#pragma once

#include "process_runner.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
constexpr bool kWindowsHost = true;
constexpr int kStatusMinusOne = -1; // the parent gets all 32 bits of the exit code
// Wine may take more than a second to start a process on a busy machine.
constexpr double kProcessStartSlowdown = 4;
#else
constexpr bool kWindowsHost = false;
constexpr int kStatusMinusOne = 255; // a POSIX parent sees the low 8 bits
constexpr double kProcessStartSlowdown = 1;
#endif

// Whether the tests run as root, who alone may make a device node or hand a capability
// to another user. Never on Windows.
bool runningAsRoot();

// Makes the character device `name` with those numbers, as root on a POSIX host: a test
// writes to a device it made in its own directory, never to a name under /dev, where a
// faulty build run by root would replace the machine's device. False where it cannot.
bool makeCharacterDevice(const QString &name, unsigned major, unsigned minor);

// Gives the file `name` to that owner and group, as root on a POSIX host. False where it
// cannot.
bool giveFileTo(const QString &name, unsigned owner, unsigned group);

// Standard error is a text-mode stream: on Windows every '\n' written arrives as CR LF.
std::string onStandardError(std::string lines);

// The characters cmd.exe reads in the bytes of a batch file, as UTF-8: cmd reads them in
// the OEM code page (437 in Wine's default locale, 932 in a Japanese one). Windows only.
std::string readByCmd(const QByteArray &bytes);

// What cmd holds after it has run a script: the line it echoed and the three variables,
// as UTF-8 text of its own characters; "<unset>" for a variable it does not have.
struct CmdOutcome {
    std::string echoed;
    std::string path;
    std::string include;
    std::string library;
};

// What running the script of `sdkName` (its bytes in the script) gives when cmd reads it
// as the tool printed its settings (`printed`, all it wrote on standard error): each
// %NAME% stands for that variable's value when the line runs, and the script starts
// from the caller's PATH=C:\base, with no INCLUDE or LIB.
CmdOutcome expectedCmdOutcome(const QByteArray &sdkName, const std::string &printed);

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

    // Runs each script in turn, with `call`, from one start of cmd.exe and from the
    // caller's PATH=C:\base without INCLUDE or LIB, and gives what each left. `strays`
    // gets the name of every file or directory that appeared in the directory and is
    // none of the files this writes: the trace of a command that ran.
    std::vector<CmdOutcome> runScriptsWithCmd(const std::vector<std::string> &scripts,
                                              std::vector<std::string> *strays) const;

    QTemporaryDir directory;
};
