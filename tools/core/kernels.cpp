#include "kernels.h"

#include <array>
#include <cstdlib>
#include <iterator>

namespace bistabil_core {
namespace {

using kernel::kBatch;

struct Entry {
    const char* name;
    int words;  // in its vectors
    kernel::RunsKernel runs;
    kernel::MatchKernel matches;
    kernel::MeasureKernel measures;
    bool (*here)();
};

#if BISTABIL_KERNELS_X86
// __builtin_cpu_supports needs its names as literals.
#define BISTABIL_HAS(feature) (__builtin_cpu_init(), __builtin_cpu_supports(feature) != 0)
#endif

// By Kernel's numbers; a kernel this build leaves out has no functions.
const Entry& EntryOf(Kernel k) {
    static const Entry entries[] = {
        {"plain", 1, kernel::PlainRuns, kernel::PlainMatches, kernel::PlainMeasures,
         [] { return true; }},
#if BISTABIL_KERNEL_SSE2
        {"sse2", 2, kernel::Sse2Runs, kernel::Sse2Matches, kernel::Sse2Measures,
         [] { return BISTABIL_HAS("sse2"); }},
#else
        {"sse2", 2, nullptr, nullptr, nullptr, [] { return false; }},
#endif
#if BISTABIL_KERNEL_AVX2
        {"avx2", 4, kernel::Avx2Runs, kernel::Avx2Matches, kernel::Avx2Measures,
         [] { return BISTABIL_HAS("avx2"); }},
#else
        {"avx2", 4, nullptr, nullptr, nullptr, [] { return false; }},
#endif
#if BISTABIL_KERNEL_AVX512
        {"avx512", 8, kernel::Avx512Runs, kernel::Avx512Matches, kernel::Avx512Measures,
         [] {
             return BISTABIL_HAS("avx512f") && BISTABIL_HAS("avx512vpopcntdq") &&
                    BISTABIL_HAS("avx2");
         }},
#else
        {"avx512", 8, nullptr, nullptr, nullptr, [] { return false; }},
#endif
    };
    return entries[static_cast<int>(k)];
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

// For vectors of 1, 2, 4 or 8 words, each made when first asked for.
const kernel::GlibcTables& Tables(int words) {
    switch (words) {
        case 1: {
            static const kernel::GlibcTables* const tables = MakeTables(1);
            return *tables;
        }
        case 2: {
            static const kernel::GlibcTables* const tables = MakeTables(2);
            return *tables;
        }
        case 4: {
            static const kernel::GlibcTables* const tables = MakeTables(4);
            return *tables;
        }
        default: {
            static const kernel::GlibcTables* const tables = MakeTables(8);
            return *tables;
        }
    }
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

const char* KernelName(Kernel kernel) { return EntryOf(kernel).name; }

std::optional<Kernel> KernelNamed(std::string_view name) {
    for (const Kernel k : kKernels) {
        if (name == KernelName(k)) return k;
    }
    return std::nullopt;
}

bool KernelBuilt(Kernel kernel) { return EntryOf(kernel).runs != nullptr; }

bool KernelRunsHere(Kernel kernel) {
    // Asked for every batch: the processor is asked once.
    static const auto here = [] {
        std::array<bool, std::size(kKernels)> runs{};
        for (const Kernel k : kKernels) {
            runs[static_cast<std::size_t>(k)] = KernelBuilt(k) && EntryOf(k).here();
        }
        return runs;
    }();
    return here[static_cast<std::size_t>(kernel)];
}

Kernel ChosenKernel() {
    static const Kernel chosen = [] {
        const char* forced = std::getenv(kKernelVariable);
        const auto named = KernelNamed(forced == nullptr ? "" : forced);
        return named && KernelRunsHere(*named) ? *named : Widest();
    }();
    return chosen;
}

void GlibcRunsOf(std::uint32_t first, GlibcBatch& batch, bool measure, Kernel k) {
    if (!KernelRunsHere(k)) k = Kernel::kPlain;
    EntryOf(k).runs(Tables(EntryOf(k).words), StartOf(first), batch.rows.data(),
                    measure ? batch.runs.data() : nullptr);
    // The kernels take seed 0 for what it is; glibc seeds it as another, in the same batch.
    if (first == 0) {
        batch.rows[0] = batch.rows[GlibcSeed(0)];
        if (measure) batch.runs[0] = batch.runs[GlibcSeed(0)];
    }
}

void MeasureRows(GlibcBatch& batch, Kernel k) {
    if (!KernelRunsHere(k)) k = Kernel::kPlain;
    EntryOf(k).measures(batch.rows.data(), batch.runs.data());
}

GlibcBatchFound GlibcMatchesOf(std::uint32_t first, Bits generation1, Kernel k) {
    if (!KernelRunsHere(k)) k = Kernel::kPlain;
    GlibcBatchFound found{};
    EntryOf(k).matches(Tables(EntryOf(k).words), StartOf(first), generation1, found.data());
    if (first == 0) {
        const std::uint64_t as_seeded = (found[0] >> GlibcSeed(0)) & 1;
        found[0] = (found[0] & ~std::uint64_t{1}) | as_seeded;
    }
    return found;
}

}  // namespace bistabil_core
