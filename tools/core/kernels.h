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

#include "fast.h"
#include "kernel_abi.h"

namespace bistabil_core {

enum class Kernel { kPlain, kSse2, kAvx2, kAvx512 };
inline constexpr Kernel kKernels[] = {Kernel::kPlain, Kernel::kSse2, Kernel::kAvx2,
                                      Kernel::kAvx512};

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
using GlibcBatchRows = std::array<Bits, kGlibcBatch>;
using GlibcBatchRuns = std::array<RunMeasures, kGlibcBatch>;
using GlibcBatchFound = std::array<std::uint64_t, kGlibcBatch / 64>;

// Generation 0 of glibc's seeds `first` to first + 511, `first` a multiple of kGlibcBatch, in
// rows[k] for seed first + k; and their measures from generation 0, as MeasureRun gives them,
// unless runs is null. Any batch of seeds can be asked for, 2^31 and 0 included.
void GlibcRunsOf(std::uint32_t first, GlibcBatchRows& rows, GlibcBatchRuns* runs,
                 Kernel kernel = ChosenKernel());

// Whether the generation 1 of each seed from `first`, as above, is `generation1`: bit k % 64 of
// word k / 64 for seed first + k. Cells stop once every seed has one that differs.
GlibcBatchFound GlibcMatchesOf(std::uint32_t first, Bits generation1,
                               Kernel kernel = ChosenKernel());

// Calls visit(seed, generation 0, measures) for glibc's seeds `first` to `last`, in order.
template <typename Visit>
void ForEachGlibcRun(std::uint32_t first, std::uint32_t last, Visit visit,
                     Kernel kernel = ChosenKernel()) {
    constexpr auto kBatch = static_cast<std::uint32_t>(kGlibcBatch);
    GlibcBatchRows rows;
    GlibcBatchRuns runs;
    for (std::uint32_t batch = first / kBatch * kBatch;; batch += kBatch) {
        GlibcRunsOf(batch, rows, &runs, kernel);
        const std::uint32_t from = std::max(first, batch) - batch;
        const std::uint32_t to = std::min(last - batch, kBatch - 1);
        for (std::uint32_t k = from; k <= to; ++k) visit(batch + k, rows[k], runs[k]);
        if (last - batch < kBatch) return;
    }
}

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_KERNELS_H
