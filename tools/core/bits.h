// A row as 50 bits of a word, and the rule on it: what the paths for many runs step and count.
#ifndef BISTABIL_CORE_BITS_H
#define BISTABIL_CORE_BITS_H

#include <cstdint>

#include "core/constants.h"

namespace bistabil_core {

// Cell i in bit i.
using Bits = std::uint64_t;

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

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_BITS_H
