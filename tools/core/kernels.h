// Many glibc runs at once, by the widest vector instructions the processor has, chosen at run
// time: a batch of 512 consecutive seeds in, each seed's generation 0 and measures, or whether
// its generation 1 is a given row, out. Every kernel gives, bit for bit, what the plain one
// gives, which is what GlibcCells::Generation0 and MeasureRun give (kernel_glibc.h says how).
#ifndef BISTABIL_CORE_KERNELS_H
#define BISTABIL_CORE_KERNELS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bits.h"
#include "core/kernel_abi.h"
#include "core/ring.h"

namespace bistabil_core {

// Kernel and kKernels, the kernels by width, are kernel_abi.h's.
const char* KernelName(Kernel kernel);  // plain, sse2, avx2, avx512
std::optional<Kernel> KernelNamed(std::string_view name);
// Whether this build carries the kernel, and whether this processor can also run it.
bool KernelBuilt(Kernel kernel);
bool KernelRunsHere(Kernel kernel);

// The environment variable that forces a kernel by its name, for tests and measurements.
inline constexpr const char* kKernelVariable = "BISTABIL_KERNEL";
// The kernel that the variable names where this processor runs it, else the widest that runs
// here. Decided once.
Kernel ChosenKernel();

inline constexpr int kGlibcBatch = kernel::kBatch;

// A batch of glibc's seeds: `first` to first + 511, `first` a multiple of kGlibcBatch.
struct GlibcBatch {
    std::array<Bits, kGlibcBatch> rows;  // generation 0 of seed first + k
    std::array<kernel::Run, kGlibcBatch> runs;

    // Seed first + k's measures from generation 0, as MeasureRun gives them.
    RunMeasures Measures(std::size_t k) const {
        const kernel::Run& run = runs[k];
        RunMeasures measures;
        measures.settled = static_cast<Settled>(run.settled);
        measures.settled_from = run.settled_from;
        measures.first_ones = run.first_ones;
        measures.first_walls = run.first_walls;
        measures.last_ones = run.last_ones;
        measures.last_walls = run.last_walls;
        return measures;
    }
};
using GlibcBatchFound = std::array<std::uint64_t, kGlibcBatch / 64>;

// The rows of the batch from `first`, and their runs' measures unless `measure` is false. Any
// batch can be asked for, those of seed 0 and of 2^31 included.
void GlibcRunsOf(std::uint32_t first, GlibcBatch& batch, bool measure = true,
                 Kernel kernel = ChosenKernel());

// The measures of any 512 rows of generation 0 in batch.rows into batch.runs, for
// GlibcBatch::Measures as above. No tool needs it (msvcrt's runs settle sooner one at a time);
// it stays so that each kernel's measuring is checked on rows that no seed gives.
void MeasureRows(GlibcBatch& batch, Kernel kernel = ChosenKernel());

// Whether the generation 1 of each seed of the batch from `first` is `generation1`: bit k % 64
// of word k / 64 for seed first + k. Cells stop once every seed has one that differs.
GlibcBatchFound GlibcMatchesOf(std::uint32_t first, Bits generation1,
                               Kernel kernel = ChosenKernel());

// Calls visit(seed, generation 0, measures) for glibc's seeds `first` to `last`, in order.
template <typename Visit>
void ForEachGlibcRun(std::uint32_t first, std::uint32_t last, Visit visit,
                     Kernel kernel = ChosenKernel()) {
    constexpr auto kBatch = static_cast<std::uint32_t>(kGlibcBatch);
    GlibcBatch runs;
    for (std::uint32_t batch = first / kBatch * kBatch;; batch += kBatch) {
        GlibcRunsOf(batch, runs, true, kernel);
        const std::uint32_t from = std::max(first, batch) - batch;
        const std::uint32_t to = std::min(last - batch, kBatch - 1);
        for (std::uint32_t k = from; k <= to; ++k) visit(batch + k, runs.rows[k], runs.Measures(k));
        if (last - batch < kBatch) return;
    }
}

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_KERNELS_H
