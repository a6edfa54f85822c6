// The ring's and glibc's numbers, as plain constants: so that the kernel files, each built for
// its own processor, may share them with the rest of the core (see kernel_abi.h).
#ifndef BISTABIL_CORE_CONSTANTS_H
#define BISTABIL_CORE_CONSTANTS_H

#include <cstdint>

namespace bistabil_core {

inline constexpr int kCells = 50;         // in bistabil's ring
inline constexpr int kGenerations = 100;  // that bistabil writes, after generation 0
// The cells of a row held as bits 0 to 49 of a word.
inline constexpr std::uint64_t kRingMask = (std::uint64_t{1} << kCells) - 1;

inline constexpr int kGlibcWords = 31;                      // glibc's state, the seeded words
inline constexpr std::uint32_t kGlibcModulus = 2147483647;  // of its seeding, 2^31 - 1

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_CONSTANTS_H
