// What the tests meet of the host they run on, stated once: how the tool's status and
// standard error reach them, and what some tests set up that only a host (or only root)
// can give: devices, owners, second names, file attributes, a run as another user.
// host_fixtures_posix.cpp and host_fixtures_windows.cpp hold what differs; CMake picks
// the one for the host.
#pragma once

#include "process_runner.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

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

// Standard error is a text-mode stream: on Windows every '\n' written arrives as CR LF.
std::string onStandardError(std::string lines);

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

// A second name for the file `existing` (a hard link).
bool makeHardLink(const QString &existing, const QString &name);

// The attributes of a file (FILE_ATTRIBUTE_*), set or read. Windows only: elsewhere
// nothing is set and every file has none.
bool setFileAttributes(const QString &name, unsigned long attributes);
unsigned long fileAttributes(const QString &name);

// The bytes as UTF-8 text of the characters they are in the OEM code page, the one cmd
// reads a batch file in (437 in Wine's default locale, 932 in a Japanese one). On a
// POSIX host, the bytes as they are.
std::string inOemCodePage(const QByteArray &bytes);

class ToolHome;

// Why a test that runs the tool as another user cannot run here, or "" when it can.
std::string whyNotAsNobody();

// The tool run as the user nobody (65534) by setpriv, with `capabilities` ("" for none),
// from the home's directory, to write the script of Future SDK; as root only.
ProcessResult runAsNobody(const ToolHome &home, const char *capabilities, const char *script);

// The user nobody reaches the installation: the capability dac_override does not reach
// access(), which the search for it asks.
void openToOthers(const ToolHome &home, QFile::Permissions extra = {});
