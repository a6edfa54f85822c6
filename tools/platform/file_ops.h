// The file calls bistabil-plot's output rules need that the C++ standard library lacks:
// descriptors, a file's owner, permissions and identity, writing in place and durability.
// file_ops.cpp makes them with POSIX calls, file_ops_windows.cpp with Windows ones; there a
// file keeps no owner or mode, and a descriptor has no name.
#ifndef BISTABIL_PLATFORM_FILE_OPS_H
#define BISTABIL_PLATFORM_FILE_OPS_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/names.h"

namespace bistabil_platform {

inline constexpr int kStandardInputFd = 0;
inline constexpr int kStandardOutputFd = 1;

struct Created {
    bool made = false;  // whether the file came to be; removed again on a later failure
    std::error_code error;
};

// Makes `path`, which must not exist, with `bytes` in it, on disk and closed. A file
// `original`, when given, lends it its permission bits, and its owner and group as far as the
// process may set them. Until it is renamed, a signal whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1 and the rest that GNU sort names) removes
// it, and the process then dies of the signal.
Created CreateWith(const std::filesystem::path& path, std::string_view bytes,
                   const std::filesystem::path* original);

// Renames `from` over `to`, on disk when it returns where the system can promise that.
std::error_code MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` over the regular file `path` in place. Its old bytes are read first, and put
// back if the new ones cannot be written whole and on disk; before any of them is written over,
// the file-size limit is asked and the room for a longer file taken. A file that may be written
// but not read gets those checks only. Writers of one file wait for one another (flock), and
// the ending signals wait until the file is whole, old or new.
std::error_code WriteOver(const std::filesystem::path& path, std::string_view bytes);

// Opens `path` (a device, a FIFO) for writing and writes `bytes` to it; a regular file, as
// another process's /proc names it, is written as WriteOver writes.
std::error_code WriteTo(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to the open descriptor `fd`, where it stands.
std::error_code WriteToDescriptor(int fd, std::string_view bytes);

// Device and inode (on Windows volume serial and file index) of the regular file behind `path`
// (links followed) or `fd`; nothing for anything else. On Windows a part the system does not
// tell is kUnknownPart: Wine gives no volume for the handles it makes of Linux descriptors,
// and a disk file may tell nothing at all.
using FileId = std::pair<unsigned long long, unsigned long long>;
inline constexpr unsigned long long kUnknownPart = ~0ULL;
std::optional<FileId> IdOfFile(const std::filesystem::path& path);
std::optional<FileId> IdOfDescriptor(int fd);
// Of the file a name given in UTF-8 (see names.h) stands for.
inline std::optional<FileId> IdOfFile(const std::string& name) {
    return IdOfFile(PathFromName(name));
}

// Whether `a` and `b` may be one file: both are regular files, and no part that both tell
// differs. In doubt the answer is yes, for a caller that refuses to write over its input.
inline bool MayBeOneFile(const std::optional<FileId>& a, const std::optional<FileId>& b) {
    const auto agree = [](unsigned long long x, unsigned long long y) {
        return x == y || x == kUnknownPart || y == kUnknownPart;
    };
    return a && b && agree(a->first, b->first) && agree(a->second, b->second);
}

// What a name given for output stands for, found once, before anything is written: the checks
// made first (a terminal, the input itself) and the write then go by the same answer.
struct Target {
    enum class Kind {
        kDescriptor,  // one of this process's open descriptors: `descriptor`
        kDirect,      // a device, a FIFO, or a file that another process has open, named through
                      // its /proc: `file` is the name as given, opened and written as it stands
        kNew,         // nothing there yet: `file`, where the chain of symbolic links ends
        kRegular,     // a regular file: `file`, where the chain of symbolic links ends
    };
    Kind kind = Kind::kNew;
    std::filesystem::path file;
    int descriptor = -1;
    std::optional<FileId> id;  // of the regular file it is
    // Why nothing may be written there (a directory, a file the process may not write, a name
    // the system cannot resolve). Kept for the write to tell: a name that is the input itself
    // is refused for that first.
    std::error_code refused;
};

// `path` as the system resolves it, through every link. On POSIX a name that leads into one of
// this process's descriptor folders (/dev/fd/N, /dev/stdout, /proc/self/fd/N,
// /proc/thread-self/fd/N, /proc/PID/task/TID/fd/N, or a link there) is that descriptor when it
// is open; Windows has no such names. A regular file is refused where opening it for writing
// would be.
Target ResolveTarget(const std::filesystem::path& path);
inline Target ResolveTarget(const std::string& name) { return ResolveTarget(PathFromName(name)); }

// The open descriptor `fd` as a target.
inline Target ResolveDescriptor(int fd) {
    Target target;
    target.kind = Target::Kind::kDescriptor;
    target.descriptor = fd;
    target.id = IdOfDescriptor(fd);
    return target;
}

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_FILE_OPS_H
