// libFuzzer target for the trajectory reader: any bytes either parse into a consistent
// trajectory or are refused with a position inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trajectory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const bistabil_trajectory::Trajectory t = bistabil_trajectory::ParseTrajectory(text);
        if (t.width < 1 || t.generations < 1 ||
            t.cells.size() != static_cast<std::size_t>(t.width) * t.generations) {
            std::abort();
        }
        for (const unsigned char cell : t.cells) {
            if (cell > 1) std::abort();
        }
    } catch (const bistabil_trajectory::TrajectoryError& e) {
        if (e.line() < 1 || e.column() < 1 || static_cast<std::size_t>(e.column()) > size + 1) {
            std::abort();
        }
    }
    return 0;
}
