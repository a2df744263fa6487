// The statuses a run ends with, for every layer that ends one.
#pragma once

namespace fenwyn {

constexpr int kExitSuccess = 0;
// The tool's own failure: -1, all bits set in the 32-bit exit code (255 to a POSIX parent).
constexpr int kExitFailure = -1;
// A Fatal line, or a Warning line while QT_FATAL_WARNINGS is in the environment.
constexpr int kExitEndedByMessage = 1;

} // namespace fenwyn
