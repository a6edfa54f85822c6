// Finding the seconds whose seed makes a given generation 1.
#ifndef BISTABIL_SEED_SEARCH_H
#define BISTABIL_SEED_SEARCH_H

#include <cstdint>
#include <vector>

#include "core/ring.h"
#include "core/window.h"

namespace bistabil_seed {

using bistabil_core::Generator;
using bistabil_core::kMsvcrtPeriod;
using bistabil_core::Progress;
using bistabil_core::Row;
using bistabil_core::Window;

// The seconds in `window`, in order, whose generation 0 gives `generation1` in one step of the
// rule. Large windows are shared among `threads` threads.
std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress = nullptr);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_SEARCH_H
