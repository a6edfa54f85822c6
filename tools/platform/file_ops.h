// The file calls bistabil-plot's output rules need that the C++ standard library lacks:
// descriptors, a file's owner, permissions and identity, writing in place and durability.
// file_ops.cpp makes them with POSIX calls, file_ops_windows.cpp with Windows ones; there a
// file keeps no owner or mode, and a descriptor has no name.
#ifndef BISTABIL_PLATFORM_FILE_OPS_H
#define BISTABIL_PLATFORM_FILE_OPS_H

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace bistabil_platform {

inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;

// The symbolic links a path may pass through, as Linux allows.
inline constexpr int kMaxLinks = 40;

// The folder that `link` itself sits in, with every link on the way resolved.
std::filesystem::path FolderOf(const std::filesystem::path& link, std::error_code& error);

// Where the symbolic link `link` leads; a relative target is taken from the link's folder.
std::filesystem::path LinkTarget(const std::filesystem::path& link, std::error_code& error);

// Opens `path` for writing, without creating or truncating it, and closes it again: the check
// that writing in place would make, with the process's effective ids.
std::error_code ProbeWritable(const std::filesystem::path& path);

struct Created {
    bool made = false;  // whether the file came to be; removed again on a later failure
    std::error_code error;
};

// Makes `path`, which must not exist, with `bytes` in it, on disk and closed. A file
// `original`, when given, lends it its permission bits, and its owner and group as far as the
// process may set them. Until it is renamed, SIGINT, SIGTERM or SIGHUP removes it, and the
// process then dies of the signal.
Created CreateWith(const std::filesystem::path& path, std::string_view bytes,
                   const std::filesystem::path* original);

// Renames `from` over `to`, on disk when it returns where the system can promise that.
std::error_code MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` over the regular file `path` in place. Its old bytes are read first, and put
// back if the new ones cannot be written whole and on disk. Writers of one file wait for one
// another (flock), and SIGINT, SIGTERM and SIGHUP wait until the file is whole, old or new.
std::error_code WriteOver(const std::filesystem::path& path, std::string_view bytes);

// Opens `path` (a device, a FIFO) for writing and writes `bytes` to it.
std::error_code WriteTo(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to the open descriptor `fd`, where it stands.
std::error_code WriteToDescriptor(int fd, std::string_view bytes);

// The descriptor of this process that `path` names through /dev/fd, /proc/self/fd,
// /proc/thread-self/fd, /proc/PID/task/TID/fd or a link there (/dev/stdout), when it is open;
// nothing otherwise.
std::optional<int> OwnDescriptor(const std::filesystem::path& path);

// Device and inode (on Windows volume serial and file index) of the regular file behind `path`
// (links followed) or `fd`; nothing for anything else.
using FileId = std::pair<unsigned long long, unsigned long long>;
std::optional<FileId> IdOfFile(const std::filesystem::path& path);
std::optional<FileId> IdOfDescriptor(int fd);

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_FILE_OPS_H
