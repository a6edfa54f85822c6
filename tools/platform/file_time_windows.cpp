/*
 * Asks the system for a file's last-write time and turns it into Unix seconds, or gives 0 with the
 * system's code in `error`.
 */
#include <windows.h>

#include "platform/file_time.h"

namespace bistabil_platform {

std::int64_t ModifiedSeconds(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        error.assign(static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE),
                     std::system_category());
        return 0;
    }
    // 100-nanosecond ticks since 1601-01-01, 11644473600 seconds before Unix time's start.
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kSecondsTo1970 = 11644473600;
    // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    const std::uint64_t ticks = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime)
                                    << 32 |
                                data.ftLastWriteTime.dwLowDateTime;
    // Dividing before subtracting rounds down before 1970 too: half a second earlier,
    // 11644473599.5 becomes 11644473599, giving -1, not 0.
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsTo1970;
}

}  // namespace bistabil_platform
