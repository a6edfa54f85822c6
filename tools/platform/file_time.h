// A file's modification time in whole seconds, as the system keeps it: std::filesystem's
// file_clock counts nanoseconds in 64 bits, which end in 2262, and a file's time may be set to
// any second up to the year 9999 and beyond.
#ifndef BISTABIL_PLATFORM_FILE_TIME_H
#define BISTABIL_PLATFORM_FILE_TIME_H

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace bistabil_platform {

// Unix seconds of the last change to `path` (links followed), rounded down; 0 with `error`
// set where the system cannot tell them.
std::int64_t ModifiedSeconds(const std::filesystem::path& path, std::error_code& error);

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_FILE_TIME_H
