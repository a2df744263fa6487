/*
 * Fits expected messages to the host's line endings and runs the tool through setpriv under
 * another user's ID. The three helpers for that run build on each other: whyNotAsNobody rules out
 * hosts that cannot do it, openToOthers lets that user into the home, and runAsNobody then starts
 * the tool there.
 */
#include "host_fixtures.h"

#include "tool_home.h"

#include <QFileInfo>

#include <gtest/gtest.h>

std::string onStandardError(std::string lines) {
    if (!kWindowsHost)
        return lines;
    std::string crlf;
    for (const char c : lines) {
        // The CR goes in ahead of its LF, so "a\nb\n" becomes "a\r\nb\r\n".
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string whyNotAsNobody() {
    if (kWindowsHost)
        return "Windows has no user IDs to switch to";
    if (!runningAsRoot())
        return "only root may run the tool as another user";
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        return "setpriv (util-linux) is not installed";
    return "";
}

ProcessResult runAsNobody(const ToolHome &home, const char *capabilities, const char *script) {
    ProcessRun request;
    request.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    if (*capabilities != '\0') {
        // Linux lets a capability be ambient only while it is inheritable too, so both sets get
        // it.
        request.arguments.push_back(std::string("--inh-caps=+") + capabilities);
        request.arguments.push_back(std::string("--ambient-caps=+") + capabilities);
    }
    for (const char *word : {FENWYN_BINARY, "-sdk", "Future SDK", "-script", script})
        request.arguments.push_back(word);
    request.environment = {"VCInstallDir=Tools\\VC\\", "VSInstallDir=Tools\\"};
    request.workingDirectory = home.nativePath();
    return runProcess("/usr/bin/setpriv", request);
}

void openToOthers(const ToolHome &home, QFile::Permissions extra) {
    const QString path = home.directory.path();
    // The bits are added to those already set, so the owner keeps access. A failed assertion
    // leaves only this function; the caller goes on.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther |
                                                QFile::ExeOther | extra));
}
