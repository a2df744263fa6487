// How a failing check shows what a file write gave, or what an open found: by name.
#pragma once

#include "host/file_write.h"

#include <ostream>

namespace fenwyn {

inline void PrintTo(FileWriteResult result, std::ostream *out) {
    static const char *const names[] = {"Written",     "OpenFailed", "WriteFailed",
                                        "HeldTooLong", "NameLost",   "Stopped"};
    *out << names[int(result)];
}

inline void PrintTo(OpenedKind kind, std::ostream *out) {
    static const char *const names[] = {"Refused", "DiskFailed",   "NameTaken",
                                        "Stream",  "ExistingFile", "CreatedFile"};
    *out << names[int(kind)];
}

} // namespace fenwyn
