// libFuzzer target for the trajectory reader: any bytes either parse into a consistent
// trajectory or are refused with a position inside the text, the smallest buffer gives what
// the tools' own does, and a byte-order mark in front changes neither the trajectory (but for
// its three bytes) nor where an error is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "trajectory/trajectory.h"

namespace {

using bistabil_trajectory::ParseTrajectory;
using bistabil_trajectory::Trajectory;
using bistabil_trajectory::TrajectoryError;

struct Outcome {
    std::optional<Trajectory> trajectory;
    long long line = 0;
    long long column = 0;
    std::string what;
};

Outcome Parse(std::string_view text,
              std::size_t buffer_size = bistabil_trajectory::kReadBufferSize) {
    Outcome outcome;
    try {
        outcome.trajectory = ParseTrajectory(text, buffer_size);
    } catch (const TrajectoryError& e) {
        outcome.line = e.line();
        outcome.column = e.column();
        outcome.what = e.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = Parse(text);
    if (const auto& t = outcome.trajectory) {
        if (t->width < 1 || t->generations < 1 ||
            t->cells.size() !=
                static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->generations)) {
            std::abort();
        }
        for (const unsigned char cell : t->cells) {
            if (cell > 1) std::abort();
        }
    } else if (outcome.line < 1 || outcome.column < 1 ||
               static_cast<std::size_t>(outcome.column) > size + 1) {
        std::abort();
    }

    // Words and line ends across the buffer's edges read as they do inside it.
    const Outcome small = Parse(text, 16);
    if (small.trajectory.has_value() != outcome.trajectory.has_value()) std::abort();
    if (outcome.trajectory && (small.trajectory->cells != outcome.trajectory->cells ||
                               small.trajectory->width != outcome.trajectory->width ||
                               small.trajectory->crlf != outcome.trajectory->crlf ||
                               small.trajectory->line_end != outcome.trajectory->line_end ||
                               small.trajectory->bytes != outcome.trajectory->bytes)) {
        std::abort();
    }
    if (!outcome.trajectory && (small.line != outcome.line || small.column != outcome.column ||
                                small.what != outcome.what)) {
        std::abort();
    }

    // The empty file has its own message, and a second mark is no mark.
    if (size == 0 || text.substr(0, 3) == "\xEF\xBB\xBF") return 0;
    const Outcome marked = Parse("\xEF\xBB\xBF" + std::string(text));
    if (marked.trajectory.has_value() != outcome.trajectory.has_value()) std::abort();
    if (outcome.trajectory) {
        if (marked.trajectory->width != outcome.trajectory->width ||
            marked.trajectory->cells != outcome.trajectory->cells ||
            marked.trajectory->crlf != outcome.trajectory->crlf ||
            marked.trajectory->bytes != outcome.trajectory->bytes + 3) {
            std::abort();
        }
    } else if (marked.line != outcome.line || marked.column != outcome.column ||
               marked.what != outcome.what) {
        std::abort();
    }
    return 0;
}
