// Windows of seconds, and sharing one among threads in blocks.
#ifndef BISTABIL_CORE_BLOCKS_H
#define BISTABIL_CORE_BLOCKS_H

#include <cstdint>
#include <functional>

namespace bistabil_core {

// Seconds of Unix time, both ends included. A second's seed is its low 32 bits, as
// (unsigned)time() gives it; a window spans at most 2^32 seconds.
struct Window {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint64_t size() const { return static_cast<std::uint64_t>(to - from) + 1; }
};

inline constexpr std::int64_t kEverySeed = std::int64_t{1} << 32;

// Blocks are aligned to this many seconds, so that no block holds both sides of a seed's turn
// at 2^31 (glibc's signed seed) or 2^32.
inline constexpr std::int64_t kBlock = std::int64_t{1} << 20;

// Called now and then, from the calling thread, with how many seconds are done.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a thread does with one block, `from` to `to`; `worker` numbers the thread, below the
// count that ShareBlocks returns, so that each can keep its own results.
using BlockWork = std::function<void(unsigned worker, std::int64_t from, std::int64_t to)>;

// The threads worth starting: every core, or one where the system cannot tell.
unsigned Cores();

// Runs `work` over the window's blocks of `block` seconds, a power of two up to kBlock, on up
// to `threads` threads, this one among them when the system refuses any. Returns how many
// workers there could be.
unsigned ShareBlocks(const Window& window, unsigned threads, const BlockWork& work,
                     const Progress& progress = nullptr, std::int64_t block = kBlock);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_BLOCKS_H
