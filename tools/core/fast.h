// The fast 50-cell path that a search or a census of every seed needs: a row as 50 bits of a
// word, glibc's generation 0 without running its generator, and a run's measures from those.
#ifndef BISTABIL_CORE_FAST_H
#define BISTABIL_CORE_FAST_H

#include <array>
#include <cstdint>

#include "core/ring.h"

namespace bistabil_core {

// Cell i in bit i.
using Bits = std::uint64_t;
inline constexpr Bits kRingMask = (Bits{1} << kCells) - 1;

// A bit count that the compiler inlines: on x86 without -mpopcnt, the compiler's own
// (__builtin_popcountll, C++20's std::popcount) is a call into its library.
inline int BitCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

inline Bits RotateRight(Bits row) { return (row >> 1) | ((row & 1) << (kCells - 1)); }
inline Bits RotateLeft(Bits row) { return ((row << 1) & kRingMask) | (row >> (kCells - 1)); }

inline Bits StepBits(Bits row) {
    const Bits left = RotateLeft(row);  // cell i - 1 in bit i
    const Bits right = RotateRight(row);
    return (left & right) | (left & row) | (row & right);
}

inline int WallsOf(Bits row) { return BitCount(row ^ RotateRight(row)); }

Bits ToBits(const Row& row);
Row FromBits(Bits bits);

// x86's bit-count instruction is not in its baseline: where GCC can build for it, a run's
// measures take it when the processor has it, and the plain counts otherwise.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
#define BISTABIL_POPCNT_AT_RUN_TIME 1
#else
#define BISTABIL_POPCNT_AT_RUN_TIME 0
#endif

// The measures of generations 0 to 100 from generation 0, numbered from 0. Once a row repeats
// the one before or the one two before, every later row is known: the steps stop there.
RunMeasures MeasureRun(Bits generation0);
// The same with the plain bit counts alone, whatever the processor: what MeasureRun must match.
RunMeasures MeasureRunPlain(Bits generation0);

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

// msvcrt's generation 0 as bits.
Bits MsvcrtGeneration0(std::uint32_t seed);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_FAST_H
