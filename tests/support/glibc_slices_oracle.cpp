#include "support/glibc_slices_oracle.h"

#include <cstddef>

#include "core/glibc_cells.h"
#include "core/ring.h"

namespace bistabil_test {

std::array<bistabil_core::Bits, 64> GlibcSlicesOracle(std::uint32_t first) {
    const auto& glibc = bistabil_core::GlibcCells::Get();
    // Bits 0 and 1 of seeded word j of seed first + k, in bit k of low[j] and high[j].
    std::array<std::uint64_t, bistabil_core::kGlibcWords> low{};
    std::array<std::uint64_t, bistabil_core::kGlibcWords> high{};
    for (int k = 0; k < 64; ++k) {
        const std::uint32_t seed = first + static_cast<std::uint32_t>(k);
        bistabil_core::GlibcCells::Words words = glibc.Seeded(seed);
        words[0] = bistabil_core::GlibcSeed(seed);  // word 0 is the seed itself
        for (std::size_t j = 0; j < words.size(); ++j) {
            low[j] |= std::uint64_t{words[j] & 1} << k;
            high[j] |= std::uint64_t{(words[j] >> 1) & 1} << k;
        }
    }
    // Cell i in bit k of cells[i]: of the words whose coefficient is odd, the count of the
    // low bits by a two-bit counter, flipped by their high bits and by the low bits of the
    // words whose coefficient has bit 1.
    std::array<std::uint64_t, bistabil_core::kCells> cells{};
    for (int i = 0; i < bistabil_core::kCells; ++i) {
        std::uint64_t ones = 0;
        std::uint64_t twos = 0;
        std::uint64_t flip = 0;
        for (std::size_t j = 0; j < low.size(); ++j) {
            if ((glibc.low(i) >> j) & 1) {
                twos ^= ones & low[j];
                ones ^= low[j];
                flip ^= high[j];
            }
            if ((glibc.high(i) >> j) & 1) flip ^= low[j];
        }
        cells[static_cast<std::size_t>(i)] = twos ^ flip;
    }
    std::array<bistabil_core::Bits, 64> rows{};
    for (int k = 0; k < 64; ++k) {
        for (int i = 0; i < bistabil_core::kCells; ++i) {
            rows[static_cast<std::size_t>(k)] |= ((cells[static_cast<std::size_t>(i)] >> k) & 1)
                                                 << i;
        }
    }
    return rows;
}

}  // namespace bistabil_test
