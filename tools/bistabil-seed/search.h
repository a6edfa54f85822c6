// Finding the seconds whose seed makes a given generation 1.
#ifndef BISTABIL_SEED_SEARCH_H
#define BISTABIL_SEED_SEARCH_H

#include <cstdint>
#include <functional>
#include <vector>

#include "generators.h"

namespace bistabil_seed {

// Seconds of Unix time, both ends included. A second's seed is its low 32 bits, as
// (unsigned)time() gives it; a window spans at most 2^32 seconds.
struct Window {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint64_t size() const { return static_cast<std::uint64_t>(to - from) + 1; }
};

inline constexpr std::int64_t kEverySeed = std::int64_t{1} << 32;

// msvcrt's rand() % 2 depends on the seed's low 17 bits alone: seconds this far apart start
// from the same generation 0.
inline constexpr std::int64_t kMsvcrtPeriod = std::int64_t{1} << 17;

// Called now and then, from the calling thread, with how many seconds have been searched.
using Progress = std::function<void(std::uint64_t searched, std::uint64_t total)>;

// The seconds in `window`, in order, whose generation 0 gives `generation1` in one step of the
// rule. Large windows are shared among `threads` threads.
std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress = nullptr);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_SEARCH_H
