// The few calls the tool needs that the C++ standard library lacks: terminals, the locale's
// character set, and a file's owner, permissions and durability.
#ifndef BISTABIL_PLOT_POSIX_FILE_H
#define BISTABIL_PLOT_POSIX_FILE_H

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bistabil_plot {

bool IsTerminal(std::FILE* stream);

// Whether the environment's LC_CTYPE is UTF-8. Leaves this process's locale as it was.
bool LocaleIsUtf8();

// Opens `path` for writing, without creating or truncating it, and closes it again: the check
// that writing in place would make, with the process's effective ids.
std::error_code ProbeWritable(const std::filesystem::path& path);

// Gives the open `file` the permission bits of `original`, and its owner and group as far as
// the process may set them.
std::error_code CopyModeAndOwner(std::FILE* file, const std::filesystem::path& original);

// Flushes `file` and has the system put it on disk.
std::error_code SyncFile(std::FILE* file);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_POSIX_FILE_H
