// glibc's generation 0 for 64 seeds at once, one seed in each bit of a word: a reference for
// the kernels, which lay their lanes, tables and sums otherwise.
//
// Bit 1 of rand() for cell i is bit 1 of feedback word 344 + i, which is a fixed sum, modulo
// 4, of the 31 seeded words (GlibcCells). Only bits 0 and 1 of the seeded words matter, so for
// 64 consecutive seeds those bits are gathered into two words per seeded word, lane k for seed
// first + k, and each cell is summed modulo 4 in all 64 lanes at once: bit 1 of the count of
// the odd coefficients' low bits by a two-bit counter, flipped by the parity of the rest.
#ifndef BISTABIL_TESTS_GLIBC_SLICES_ORACLE_H
#define BISTABIL_TESTS_GLIBC_SLICES_ORACLE_H

#include <array>
#include <cstdint>

#include "core/bits.h"

namespace bistabil_test {

// Row k is generation 0 of glibc's seed first + k, seed 0 seeded as glibc seeds it.
std::array<bistabil_core::Bits, 64> GlibcSlicesOracle(std::uint32_t first);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_GLIBC_SLICES_ORACLE_H
