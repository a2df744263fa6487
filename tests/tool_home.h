// A temporary working directory holding a Visual Studio installation below
// D:/Tools/VC, found by the tool as VCInstallDir=D:\Tools\VC\ relative to it.
#pragma once

#include "process_runner.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <string>
#include <vector>

class ToolHome {
public:
    ToolHome();

    QString configurationPath() const;
    void writeConfiguration(const QByteArray &bytes) const;
    std::string file(const char *name) const; // "<missing>" when it cannot be read

    // Runs the built tool with only the variables a Visual Studio prompt sets (when
    // `prompt`) and `extra`.
    ProcessResult run(std::vector<std::string> arguments, std::vector<std::string> extra = {},
                      bool prompt = true, unsigned long long addressSpaceLimit = 0) const;

    QTemporaryDir directory;
};
