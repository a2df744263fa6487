// What cmd.exe holds after it has run a script, as the tests of the script's text
// compare it: the model of what cmd should be left with, worked out from the settings
// the tool printed, and cmd itself run on the scripts. Used by the Windows tests.
#pragma once

#include <QByteArray>

#include <string>
#include <vector>

class ToolHome;

// The characters cmd.exe reads in the bytes of a batch file, as UTF-8: cmd reads them in
// the OEM code page. On a POSIX host, the bytes as they are.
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

// Runs each script in the home's directory in turn, with `call`, from one start of
// cmd.exe and from the caller's PATH=C:\base without INCLUDE or LIB, and gives what each
// left. `strays` gets the name of every file or directory that appeared in the directory
// and is none of the files this writes: the trace of a command that ran.
std::vector<CmdOutcome> runScriptsWithCmd(const ToolHome &home,
                                          const std::vector<std::string> &scripts,
                                          std::vector<std::string> *strays);
