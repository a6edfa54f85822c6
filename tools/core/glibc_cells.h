// glibc's generation 0 from its seeded words, without running its generator.
#ifndef BISTABIL_CORE_GLIBC_CELLS_H
#define BISTABIL_CORE_GLIBC_CELLS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bits.h"
#include "core/constants.h"

namespace bistabil_core {

// glibc's rand() % 2 for cell i is bit 1 of feedback word 344 + i, and the feedback adds words
// modulo 2^32: so bits 0 and 1 of that word are a fixed sum, modulo 4, of bits 0 and 1 of the
// 31 seeded words. Seeded word j is the seed times 16807^j modulo 2^31 - 1, which moves by a
// constant from one seed to the next. A seed so costs 30 additions and a few bit counts per
// cell, instead of 340 steps of the generator.
class GlibcCells {
  public:
    static constexpr int kWords = kGlibcWords;
    using Words = std::array<std::uint32_t, kWords>;

    // Bits 0 and 1 of the seeded words, word j in bit j.
    struct Low2 {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
    };

    static const GlibcCells& Get();

    // Seeded words 1 to 30 (word 0 is the seed): the seed as a signed 32-bit number, times
    // 16807^j, modulo 2^31 - 1.
    Words Seeded(std::uint32_t seed) const;
    // The words of the next seed. Not across 2^31 - 1 to 2^31, where the signed seed turns over,
    // nor from 0, which glibc seeds as 1.
    void Advance(Words& words) const {
        for (std::size_t j = 1; j < kWords; ++j) {
            const std::uint32_t word = words[j] + multiplier_[j];
            words[j] = word >= kGlibcModulus ? word - kGlibcModulus : word;
        }
    }
    static Low2 Pack(std::uint32_t seed, const Words& words);

    // Bit 1 of the sum of (l + 2h)(a + 2b) over the words is bit 1 of the count of l·a,
    // flipped by the parity of the count of l·b + h·a.
    int Cell(const Low2& state, int i) const {
        const std::uint32_t l = low_[static_cast<std::size_t>(i)];
        const std::uint32_t h = high_[static_cast<std::size_t>(i)];
        return ((BitCount(l & state.low) >> 1) ^ BitCount((l & state.high) ^ (h & state.low))) & 1;
    }
    Bits Generation0(const Low2& state) const {
        Bits row = 0;
        for (int i = 0; i < kCells; ++i) row |= Bits(Cell(state, i)) << i;
        return row;
    }

    // Cell i's coefficients, modulo 4, over the seeded words: bits 0 and bits 1.
    std::uint32_t low(int i) const { return low_[static_cast<std::size_t>(i)]; }
    std::uint32_t high(int i) const { return high_[static_cast<std::size_t>(i)]; }
    std::uint32_t multiplier(int j) const { return multiplier_[static_cast<std::size_t>(j)]; }

  private:
    GlibcCells();

    std::array<std::uint32_t, kCells> low_{};
    std::array<std::uint32_t, kCells> high_{};
    std::array<std::uint32_t, kWords> multiplier_{};  // 16807^j modulo 2^31 - 1
};

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_GLIBC_CELLS_H
