// glibc's generation 0 for 64 seeds at once, one seed in each bit of a word.
//
// The trick: bit 1 of rand() for cell i is bit 1 of feedback word 344 + i, which is a fixed sum,
// modulo 4, of the 31 seeded words (GlibcCells). Only bits 0 and 1 of the seeded words matter,
// so for 64 consecutive seeds those bits are gathered into two words per seeded word, lane k
// for seed first + k, and each cell is then summed modulo 4 in all 64 lanes at once: bit 1 of
// the count of the odd coefficients' low bits by a two-bit counter, flipped by the parity of
// the rest. Nothing is rounded or sampled: each lane is, bit for bit, what the scalar sum of
// GlibcCells::Cell gives, which is what glibc's rand() gives.
//
// Cells() takes the rows from the widest kernel the processor runs (kernels.h), 512 seeds at a
// time, and turns 64 of them into cells by the same transpose that LanesToRows is; Gather and
// Cell, SummedCells and PlainCells sum the cells as above. No tool runs these: the benchmarks
// time them beside the kernels, and tests/support/glibc_slices_oracle.h is the tests' own.
#ifndef BISTABIL_CORE_SLICES_H
#define BISTABIL_CORE_SLICES_H

#include <array>
#include <cstdint>

#include "fast.h"
#include "kernels.h"

namespace bistabil_core {

inline constexpr int kLanes = 64;

// Cell i of the seed in lane k is bit k of cells[i].
using CellSlices = std::array<std::uint64_t, kCells>;

class GlibcSlices {
  public:
    // The seeds `first` to first + 63, `first` a multiple of 64. Such 64 seeds never straddle
    // 2^31, where glibc's signed seed turns over.
    explicit GlibcSlices(std::uint32_t first);

    // On to the next 64 seeds. Their words follow from these by one addition each, but at 2^31,
    // where the signed seed jumps from 2^31 - 1 to -2^31, and at 2^32, where it comes back to 0:
    // there they are seeded anew.
    void Advance();

    // Bits 0 and 1 of the 64 seeds' seeded words, word j's in low[j] and high[j].
    struct Gathered {
        std::array<std::uint64_t, GlibcCells::kWords> low{};
        std::array<std::uint64_t, GlibcCells::kWords> high{};
    };
    // By the gathering that the processor allows.
    Gathered Gather() const;
    // Bit by bit in plain C++: what Gather must match.
    Gathered PlainGather() const;

    // Cell i of the 64 seeds, from their gathered bits.
    std::uint64_t Cell(const Gathered& bits, int i) const;

    // Generation 0 of the 64 seeds.
    CellSlices Cells() const;
    // The same summed from Gather's bits, and from PlainGather's: what Cells must match.
    CellSlices SummedCells() const { return CellsOf(Gather()); }
    CellSlices PlainCells() const { return CellsOf(PlainGather()); }

    std::uint32_t first() const { return first_; }

  private:
    CellSlices CellsOf(const Gathered& bits) const;

    std::uint32_t first_;
    alignas(16) std::array<std::array<std::uint32_t, kLanes>, GlibcCells::kWords> words_{};
    // The kernel's rows of the 512 seeds from rows_first_, once Cells() has asked for them.
    mutable GlibcBatch rows_;
    mutable std::uint32_t rows_first_ = 1;  // no batch's: a batch's first is a multiple of 512
};

// rows[k] = the row of lane k, from cells[i] = cell i of every lane.
std::array<Bits, kLanes> LanesToRows(const CellSlices& cells);
// The same 64 by 64 transpose of bits, of a[i] for i up to 63: its own inverse.
std::array<Bits, kLanes> LanesToRows(std::array<Bits, kLanes> a);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_SLICES_H
