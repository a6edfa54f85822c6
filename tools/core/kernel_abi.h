// What the dispatcher (kernels.cpp) and each processor's kernel file share. Plain data and
// declarations only: a kernel file is built for its own processor, so it must not share an
// inline function with the rest of the program, whose out-of-line copy the linker might then
// take from the kernel's file and run on a processor without its instructions.
#ifndef BISTABIL_CORE_KERNEL_ABI_H
#define BISTABIL_CORE_KERNEL_ABI_H

#include <cstdint>

#include "core/constants.h"

namespace bistabil_core {

// From the narrowest vectors to the widest.
enum class Kernel { kPlain, kSse2, kAvx2, kAvx512 };
inline constexpr Kernel kKernels[] = {Kernel::kPlain, Kernel::kSse2, Kernel::kAvx2,
                                      Kernel::kAvx512};

namespace kernel {

inline constexpr int kBatch = 512;  // seeds a kernel call takes, a multiple of any lane count

// Built by the dispatcher for each kernel, whose vectors are W words, and read by it. Lane k,
// bit k % 64 of word k / 64, is the seed s = 64 W c + W b + w after a batch's first, where
// k = 64 W c + 64 w + b (kernel_glibc.h).
struct GlibcTables {
    // Lane k's s times 16807^j modulo 2^31 - 1 (j from 1).
    alignas(64) std::uint32_t offset[kGlibcWords][kBatch];
    // Bits 0 and 1 of `offset`, lane k in bit k % 64 of word k / 64; for j = 0 s's own.
    alignas(64) std::uint64_t low[kGlibcWords][kBatch / 64];
    alignas(64) std::uint64_t high[kGlibcWords][kBatch / 64];
};

// A batch's first seed as the seeded words: `start[j]` is its word j (j from 1), the seed as a
// signed number times 16807^j modulo 2^31 - 1. glibc's srand(0) is left to the dispatcher.
struct GlibcStart {
    std::uint32_t start[kGlibcWords];
};

// A run's measures in bytes, as bistabil_core::RunMeasures has them (settled as Settled
// numbers it); eight bytes, so that a kernel writes one word a run.
struct Run {
    std::uint8_t settled;
    std::uint8_t settled_from;
    std::uint8_t first_ones;
    std::uint8_t first_walls;
    std::uint8_t last_ones;
    std::uint8_t last_walls;
    std::uint8_t unused[2];
};
static_assert(sizeof(Run) == 8, "a word a run");

// Generation 0 of the batch's seeds in rows[k], and their measures in runs[k] unless runs is
// null, both in the order of the seeds.
using RunsKernel = void (*)(const GlibcTables& tables, const GlibcStart& start, std::uint64_t* rows,
                            Run* runs);
// Bit k % 64 of found[k / 64]: whether seed k's generation 1 is `target`.
using MatchKernel = void (*)(const GlibcTables& tables, const GlibcStart& start,
                             std::uint64_t target, std::uint64_t* found);
// The measures of any rows of generation 0, rows[k] with cell i in bit i, in runs[k].
using MeasureKernel = void (*)(const std::uint64_t* rows, Run* runs);

// The instructions past the build's baseline that a kernel needs, which the dispatcher asks
// the processor for.
enum Needs : unsigned {
    kNeedsSse2 = 1u << 0,
    kNeedsAvx2 = 1u << 1,
    kNeedsAvx512f = 1u << 2,
    kNeedsAvx512Vpopcntdq = 1u << 3,
};

// What each kernel file exports, and the dispatcher lists.
struct Implementation {
    Kernel kernel;
    int words;  // W, its vectors' 64-bit words: it takes 64 W seeds at a time
    unsigned needs;
    RunsKernel runs;
    MatchKernel matches;
    MeasureKernel measures;
};
extern const Implementation kPlainKernel, kSse2Kernel, kAvx2Kernel, kAvx512Kernel;

}  // namespace kernel
}  // namespace bistabil_core

#endif  // BISTABIL_CORE_KERNEL_ABI_H
