// The usage text as the user sees it, on standard error after -help and on standard
// output after --help and /?: eleven lines, each ended by the space every composed line
// ends with. The version line, on standard output, ends with the version.
#pragma once

inline constexpr char kUsageText[] =
    "Fenwyn - Convenience Tool to setup your environment \n"
    "              for crosscompilation to Windows CE \n"
    "Options: \n"
    "-help                This output \n"
    "-list                List all available SDKs \n"
    "-sdk <name>          Select specified SDK. \n"
    "                     Note: SDK names with spaces need to be \n"
    "                     specified in parenthesis \n"
    "                     default: Windows Mobile 5.0 Pocket PC SDK (ARMV4I) \n"
    "-script <file>       Create a script file which can be launched \n"
    "                     to setup your environment for specified SDK \n";

inline constexpr char kVersionLine[] = "fenwyn " FENWYN_VERSION "\n";
