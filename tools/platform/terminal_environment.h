// What the environment says of the terminal, alike on every platform. Internal to
// bistabil_platform.
#ifndef BISTABIL_PLATFORM_TERMINAL_ENVIRONMENT_H
#define BISTABIL_PLATFORM_TERMINAL_ENVIRONMENT_H

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace bistabil_platform {

// As ls does: a terminal that does not know its size may have it in COLUMNS. 0 when it has not.
inline int ColumnsFromEnvironment() {
    const char* columns = std::getenv("COLUMNS");
    if (columns == nullptr) return 0;
    int value = 0;
    const char* end = columns + std::strlen(columns);
    const auto [stop, error] = std::from_chars(columns, end, value);
    return error == std::errc() && stop == end && value > 0 ? value : 0;
}

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_TERMINAL_ENVIRONMENT_H
