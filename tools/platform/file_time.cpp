#include "platform/file_time.h"

#include <sys/stat.h>

#include <cerrno>

namespace bistabil_platform {

std::int64_t ModifiedSeconds(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        error.assign(errno != 0 ? errno : EIO, std::generic_category());
        return 0;
    }
    // Whole seconds, the nanoseconds kept apart: rounded down, before 1970 too.
    return status.st_mtime;
}

}  // namespace bistabil_platform
