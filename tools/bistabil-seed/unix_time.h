// Seconds of Unix time: read from the command line, written as UTC, and of a file.
#ifndef BISTABIL_SEED_UNIX_TIME_H
#define BISTABIL_SEED_UNIX_TIME_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bistabil_seed {

// The last second that ISO 8601 with four-digit years can name, 9999-12-31T23:59:59Z.
inline constexpr std::int64_t kLastSecond = 253402300799;

// Unix seconds ("1766385325") or an ISO 8601 UTC time ("2026-12-22T06:35:25Z"), from 0 to
// kLastSecond; nothing for anything else.
std::optional<std::int64_t> ParseTime(std::string_view text);

// "2026-12-22T06:35:25Z".
std::string FormatUtc(std::int64_t seconds);

// The file's modification time in whole Unix seconds, rounded down; throws
// std::filesystem::filesystem_error.
std::int64_t ModificationTime(const std::filesystem::path& path);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_UNIX_TIME_H
