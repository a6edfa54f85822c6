// Every second's generation 0 the plain way, one seed at a time, drawn from the generator
// itself as bistabil draws it: a reference for the core's runs of a window, which take
// glibc's from the kernels and msvcrt's as bits.
#ifndef BISTABIL_TESTS_GENERATION0_ORACLE_H
#define BISTABIL_TESTS_GENERATION0_ORACLE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "core/bits.h"
#include "core/ring.h"
#include "core/window.h"

namespace bistabil_test {

// (second, generation 0) for each second of the window, in order.
inline std::vector<std::pair<std::int64_t, bistabil_core::Bits>> Generation0Oracle(
    bistabil_core::Generator generator, const bistabil_core::Window& window) {
    std::vector<std::pair<std::int64_t, bistabil_core::Bits>> runs;
    for (std::int64_t second = window.from; second <= window.to; ++second) {
        runs.emplace_back(second, bistabil_core::ToBits(bistabil_core::Generation0(
                                      generator, static_cast<std::uint32_t>(second))));
    }
    return runs;
}

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_GENERATION0_ORACLE_H
