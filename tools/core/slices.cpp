#include "slices.h"

#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace bistabil_core {
namespace {

constexpr std::uint32_t kModulus = kGlibcModulus;

// Each cell's seeded words with an odd coefficient, then those whose coefficient has bit 1.
struct Terms {
    std::array<std::vector<int>, kCells> odd;
    std::array<std::vector<int>, kCells> two;
};

const Terms& CellTerms() {
    static const Terms terms = [] {
        Terms t;
        const GlibcCells& cells = GlibcCells::Get();
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < GlibcCells::kWords; ++j) {
                if ((cells.low(i) >> j) & 1) t.odd[static_cast<std::size_t>(i)].push_back(j);
                if ((cells.high(i) >> j) & 1) t.two[static_cast<std::size_t>(i)].push_back(j);
            }
        }
        return t;
    }();
    return terms;
}

}  // namespace

GlibcSlices::GlibcSlices(std::uint32_t first) : first_(first) {
    const GlibcCells& cells = GlibcCells::Get();
    for (int k = 0; k < kLanes; ++k) {
        // glibc seeds 0 as GlibcSeed(0), but this lane must hold seed 0's own words, all zero,
        // so that Advance steps it to seed 64's; Cell gives it GlibcSeed(0)'s cells instead.
        // Seeded takes 0 for GlibcSeed(0) too, so 2^31 - 1, which is 0 modulo 2^31 - 1, stands
        // for it.
        const GlibcCells::Words words = cells.Seeded(first + static_cast<std::uint32_t>(k) == 0
                                                         ? kModulus
                                                         : first + static_cast<std::uint32_t>(k));
        for (std::size_t j = 1; j < GlibcCells::kWords; ++j) {
            words_[j][static_cast<std::size_t>(k)] = words[j];
        }
    }
}

void GlibcSlices::Advance() {
    constexpr std::uint32_t kTurn = std::uint32_t{1} << 31;
    if (first_ + kLanes == kTurn || first_ + kLanes == 0) {
        *this = GlibcSlices(first_ + kLanes);
        return;
    }
    const GlibcCells& cells = GlibcCells::Get();
    for (std::size_t j = 1; j < GlibcCells::kWords; ++j) {
        const std::uint32_t step = static_cast<std::uint32_t>(
            std::uint64_t{cells.multiplier(static_cast<int>(j))} * kLanes % kModulus);
        // Below 2^31 - 1 both, so the sum fits and one subtraction brings it back; written
        // without a branch, so that the compiler can do lanes at once.
        for (std::uint32_t& word : words_[j]) {
            const std::uint32_t over = word + step - kModulus;
            word = over +
                   (static_cast<std::uint32_t>(static_cast<std::int32_t>(over) >> 31) & kModulus);
        }
    }
    first_ += kLanes;
}

namespace {

// Cell i of the 64 seeds: bit 1 of the count of the odd terms' low bits, by a two-bit counter,
// flipped by the parity of their high bits and of the low bits of the terms with bit 1.
inline std::uint64_t SumCell(const Terms& terms, const GlibcSlices::Gathered& bits, std::size_t i) {
    std::uint64_t ones = 0;  // the count's bit 0
    std::uint64_t twos = 0;  // and bit 1
    std::uint64_t flip = 0;
    for (const int j : terms.odd[i]) {
        const std::uint64_t x = bits.low[static_cast<std::size_t>(j)];
        twos ^= ones & x;
        ones ^= x;
        flip ^= bits.high[static_cast<std::size_t>(j)];
    }
    for (const int j : terms.two[i]) flip ^= bits.low[static_cast<std::size_t>(j)];
    return twos ^ flip;
}

// glibc seeds 0 as GlibcSeed(0): seed 0's lane, bit 0, takes that seed's cells.
Bits SeedZeroRow() {
    static const Bits row = [] {
        const GlibcCells& cells = GlibcCells::Get();
        return cells.Generation0(GlibcCells::Pack(GlibcSeed(0), cells.Seeded(GlibcSeed(0))));
    }();
    return row;
}

std::uint64_t MendSeedZero(std::uint64_t cell, int i) {
    return (cell & ~std::uint64_t{1}) | ((SeedZeroRow() >> i) & 1);
}

}  // namespace

std::uint64_t GlibcSlices::Cell(const Gathered& bits, int i) const {
    const std::uint64_t cell = SumCell(CellTerms(), bits, static_cast<std::size_t>(i));
    return first_ == 0 ? MendSeedZero(cell, i) : cell;
}

CellSlices GlibcSlices::Cells() const {
    const std::uint32_t batch = first_ / kGlibcBatch * kGlibcBatch;
    if (rows_first_ != batch) {
        GlibcRunsOf(batch, rows_, false);
        rows_first_ = batch;
    }
    std::array<Bits, kLanes> rows{};
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = rows_.rows[first_ - batch + k];
    // The transpose is its own inverse: rows of lanes in, cells of every lane out.
    const std::array<Bits, kLanes> cells = LanesToRows(rows);
    CellSlices slices;
    for (std::size_t i = 0; i < slices.size(); ++i) slices[i] = cells[i];
    return slices;
}

CellSlices GlibcSlices::CellsOf(const Gathered& bits) const {
    const Terms& terms = CellTerms();
    CellSlices cells;
    for (std::size_t i = 0; i < kCells; ++i) cells[i] = SumCell(terms, bits, i);
    if (first_ == 0) {
        for (int i = 0; i < kCells; ++i) {
            cells[static_cast<std::size_t>(i)] =
                MendSeedZero(cells[static_cast<std::size_t>(i)], i);
        }
    }
    return cells;
}

GlibcSlices::Gathered GlibcSlices::PlainGather() const {
    Gathered bits;
    // Word 0 is the seed itself.
    for (int k = 0; k < kLanes; ++k) {
        const std::uint32_t seed = first_ + static_cast<std::uint32_t>(k);
        bits.low[0] |= std::uint64_t{seed & 1} << k;
        bits.high[0] |= std::uint64_t{(seed >> 1) & 1} << k;
    }
    for (std::size_t j = 1; j < GlibcCells::kWords; ++j) {
        for (int k = 0; k < kLanes; ++k) {
            const std::uint32_t word = words_[j][static_cast<std::size_t>(k)];
            bits.low[j] |= std::uint64_t{word & 1} << k;
            bits.high[j] |= std::uint64_t{(word >> 1) & 1} << k;
        }
    }
    return bits;
}

GlibcSlices::Gathered GlibcSlices::Gather() const {
#ifdef __SSE2__
    Gathered bits;
    // first_ is a multiple of 64: the seeds' own bits 0 and 1 alternate by lane.
    bits.low[0] = 0xaaaaaaaaaaaaaaaau;
    bits.high[0] = 0xccccccccccccccccu;
    // The bit moved to each lane's sign, packed down to bytes with signed saturation, which
    // keeps the sign, and the 16 signs of a vector taken at once.
    auto gather = [](const std::uint32_t* words, int shift) {
        std::uint64_t out = 0;
        for (int q = 0; q < 4; ++q) {
            const auto* at = reinterpret_cast<const __m128i*>(words + 16 * q);
            const __m128i a = _mm_slli_epi32(_mm_load_si128(at), shift);
            const __m128i b = _mm_slli_epi32(_mm_load_si128(at + 1), shift);
            const __m128i c = _mm_slli_epi32(_mm_load_si128(at + 2), shift);
            const __m128i d = _mm_slli_epi32(_mm_load_si128(at + 3), shift);
            const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            out |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << (16 * q);
        }
        return out;
    };
    for (std::size_t j = 1; j < GlibcCells::kWords; ++j) {
        bits.low[j] = gather(words_[j].data(), 31);
        bits.high[j] = gather(words_[j].data(), 30);
    }
    return bits;
#else
    return PlainGather();
#endif
}

std::array<Bits, kLanes> LanesToRows(const CellSlices& cells) {
    std::array<Bits, kLanes> a{};
    for (std::size_t i = 0; i < kCells; ++i) a[i] = cells[i];
    return LanesToRows(a);
}

std::array<Bits, kLanes> LanesToRows(std::array<Bits, kLanes> a) {
    // A 64 by 64 transpose of bits in six rounds of swapping blocks (Hacker's Delight, 7-3).
    std::uint64_t mask = 0x00000000ffffffffu;
    for (unsigned width = 32; width != 0; width >>= 1, mask ^= mask << width) {
        for (unsigned k = 0; k < 64; k = ((k | width) + 1) & ~width) {
            const std::uint64_t t = ((a[k] >> width) ^ a[k | width]) & mask;
            a[k] ^= t << width;
            a[k | width] ^= t;
        }
    }
    return a;
}

}  // namespace bistabil_core
