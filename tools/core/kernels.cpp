#include "core/kernels.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "core/glibc_cells.h"

namespace bistabil_core {
namespace {

using kernel::kBatch;

// The kernels this build carries, the plain one always.
constexpr const kernel::Implementation* kBuilt[] = {
    &kernel::kPlainKernel,
#if BISTABIL_KERNEL_SSE2
    &kernel::kSse2Kernel,
#endif
#if BISTABIL_KERNEL_AVX2
    &kernel::kAvx2Kernel,
#endif
#if BISTABIL_KERNEL_AVX512
    &kernel::kAvx512Kernel,
#endif
};

constexpr std::size_t IndexOf(Kernel k) { return static_cast<std::size_t>(k); }

// By Kernel's numbers; null where this build leaves the kernel out.
const kernel::Implementation* Built(Kernel k) {
    for (const kernel::Implementation* built : kBuilt) {
        if (built->kernel == k) return built;
    }
    return nullptr;
}

// Whether the processor has every instruction in `needs`.
bool ProcessorHas(unsigned needs) {
#if BISTABIL_KERNELS_X86
    __builtin_cpu_init();
    // __builtin_cpu_supports needs its names as literals.
    const struct {
        unsigned need;
        bool has;
    } features[] = {
        {kernel::kNeedsSse2, __builtin_cpu_supports("sse2") != 0},
        {kernel::kNeedsAvx2, __builtin_cpu_supports("avx2") != 0},
        {kernel::kNeedsAvx512f, __builtin_cpu_supports("avx512f") != 0},
        {kernel::kNeedsAvx512Vpopcntdq, __builtin_cpu_supports("avx512vpopcntdq") != 0},
    };
    for (const auto& feature : features) {
        if ((needs & feature.need) != 0 && !feature.has) return false;
    }
    return true;
#else
    return needs == 0;
#endif
}

kernel::GlibcTables* MakeTables(int words) {
    auto* t = new kernel::GlibcTables{};
    const GlibcCells& cells = GlibcCells::Get();
    const int lanes = 64 * words;
    for (int k = 0; k < kBatch; ++k) {
        const auto w = static_cast<std::size_t>(k / 64);
        const int bit = k % 64;
        const auto s = static_cast<unsigned>(k / lanes * lanes + words * bit + k % lanes / 64);
        // Word 0 is the seed itself, whose low bits are s's in a batch of 512.
        t->low[0][w] |= std::uint64_t{s & 1} << bit;
        t->high[0][w] |= std::uint64_t{(s >> 1) & 1} << bit;
        for (int j = 1; j < kGlibcWords; ++j) {
            const auto offset =
                static_cast<std::uint32_t>(std::uint64_t{s} * cells.multiplier(j) % kGlibcModulus);
            t->offset[j][k] = offset;
            t->low[j][w] |= std::uint64_t{offset & 1} << bit;
            t->high[j][w] |= std::uint64_t{(offset >> 1) & 1} << bit;
        }
    }
    return t;
}

// Each kernel's, made when first asked for.
const kernel::GlibcTables& TablesOf(const kernel::Implementation& k) {
    static std::once_flag made[std::size(kKernels)];
    static const kernel::GlibcTables* tables[std::size(kKernels)];
    const std::size_t i = IndexOf(k.kernel);
    std::call_once(made[i], [&k, i] { tables[i] = MakeTables(k.words); });
    return *tables[i];
}

// The kernel where it runs here, else the plain one.
const kernel::Implementation& Runnable(Kernel k) {
    return *Built(KernelRunsHere(k) ? k : Kernel::kPlain);
}

// The words of seed `first` itself, 0 included: glibc's srand(0) is mended after the kernel.
kernel::GlibcStart StartOf(std::uint32_t first) {
    const GlibcCells& cells = GlibcCells::Get();
    const auto signed_seed = static_cast<std::int64_t>(static_cast<std::int32_t>(first));
    const auto base =
        static_cast<std::uint64_t>((signed_seed % kGlibcModulus + kGlibcModulus) % kGlibcModulus);
    kernel::GlibcStart start{};
    for (int j = 1; j < kGlibcWords; ++j) {
        start.start[j] = static_cast<std::uint32_t>(base * cells.multiplier(j) % kGlibcModulus);
    }
    return start;
}

Kernel Widest() {
    Kernel widest = Kernel::kPlain;
    for (const Kernel k : kKernels) {
        if (KernelRunsHere(k)) widest = k;
    }
    return widest;
}

}  // namespace

const char* KernelName(Kernel kernel) {
    constexpr const char* kNames[] = {"plain", "sse2", "avx2", "avx512"};
    static_assert(std::size(kNames) == std::size(kKernels), "a name for each kernel");
    return kNames[IndexOf(kernel)];
}

std::optional<Kernel> KernelNamed(std::string_view name) {
    for (const Kernel k : kKernels) {
        if (name == KernelName(k)) return k;
    }
    return std::nullopt;
}

bool KernelBuilt(Kernel kernel) { return Built(kernel) != nullptr; }

bool KernelRunsHere(Kernel kernel) {
    // Asked for every batch: the processor is asked once.
    static const auto here = [] {
        std::array<bool, std::size(kKernels)> runs{};
        for (const Kernel k : kKernels) {
            runs[IndexOf(k)] = KernelBuilt(k) && ProcessorHas(Built(k)->needs);
        }
        return runs;
    }();
    return here[IndexOf(kernel)];
}

Kernel ChosenKernel() {
    static const Kernel chosen = [] {
        const char* forced = std::getenv(kKernelVariable);
        const auto named = KernelNamed(forced == nullptr ? "" : forced);
        return named && KernelRunsHere(*named) ? *named : Widest();
    }();
    return chosen;
}

void GlibcRunsOf(std::uint32_t first, GlibcBatch& batch, bool measure, Kernel kernel) {
    const kernel::Implementation& k = Runnable(kernel);
    k.runs(TablesOf(k), StartOf(first), batch.rows.data(), measure ? batch.runs.data() : nullptr);
    // The kernels take seed 0 for what it is; glibc seeds it as another, in the same batch.
    if (first == 0) {
        batch.rows[0] = batch.rows[GlibcSeed(0)];
        if (measure) batch.runs[0] = batch.runs[GlibcSeed(0)];
    }
}

void MeasureRows(GlibcBatch& batch, Kernel kernel) {
    Runnable(kernel).measures(batch.rows.data(), batch.runs.data());
}

GlibcBatchFound GlibcMatchesOf(std::uint32_t first, Bits generation1, Kernel kernel) {
    const kernel::Implementation& k = Runnable(kernel);
    GlibcBatchFound found{};
    k.matches(TablesOf(k), StartOf(first), generation1, found.data());
    if (first == 0) {
        const std::uint64_t as_seeded = (found[0] >> GlibcSeed(0)) & 1;
        found[0] = (found[0] & ~std::uint64_t{1}) | as_seeded;
    }
    return found;
}

}  // namespace bistabil_core
