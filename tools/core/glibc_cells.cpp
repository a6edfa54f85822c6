/*
 * Turns a seed into the 31 words glibc would start from, and each cell into a fixed sum over them.
 * The constructor works out those sums once by running the feedback on coefficients instead of
 * numbers. Seeded makes a seed's words and Pack squeezes them into the two masks that Cell reads
 * against the tables.
 */
#include "core/glibc_cells.h"

#include <vector>

#include "core/ring.h"

namespace bistabil_core {

const GlibcCells& GlibcCells::Get() {
    static const GlibcCells cells;
    return cells;
}

GlibcCells::GlibcCells() {
    // Each word as its coefficients, modulo 4, over the seeded words.
    std::vector<std::array<std::uint8_t, kWords>> words(344 + kCells);
    for (std::size_t j = 0; j < kWords; ++j) words[j][j] = 1;
    for (std::size_t n = kWords; n < 34; ++n) words[n] = words[n - kWords];
    for (std::size_t n = 34; n < words.size(); ++n) {
        for (std::size_t j = 0; j < kWords; ++j) {
            words[n][j] = static_cast<std::uint8_t>((words[n - 31][j] + words[n - 3][j]) & 3);
        }
    }
    for (int i = 0; i < kCells; ++i) {
        const auto& word = words[static_cast<std::size_t>(344 + i)];
        for (std::size_t j = 0; j < kWords; ++j) {
            // A coefficient of 3 sets bit j in both tables, and a 2 sets it in high_ alone.
            low_[static_cast<std::size_t>(i)] |= std::uint32_t{word[j] & 1u} << j;
            high_[static_cast<std::size_t>(i)] |= std::uint32_t{(word[j] >> 1) & 1u} << j;
        }
    }
    // Held in 64 bits because a power below 2^31 times 16807 overflows 32.
    std::uint64_t power = 1;
    for (int j = 1; j < kWords; ++j) {
        power = power * 16807 % kGlibcModulus;
        multiplier_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(power);
    }
}

GlibcCells::Words GlibcCells::Seeded(std::uint32_t seed) const {
    seed = GlibcSeed(seed);
    const auto signed_seed = static_cast<std::int64_t>(static_cast<std::int32_t>(seed));
    const auto base =
        static_cast<std::uint64_t>((signed_seed % kGlibcModulus + kGlibcModulus) % kGlibcModulus);
    Words words{};
    for (std::size_t j = 1; j < kWords; ++j) {
        words[j] = static_cast<std::uint32_t>(base * multiplier_[j] % kGlibcModulus);
    }
    return words;
}

GlibcCells::Low2 GlibcCells::Pack(std::uint32_t seed, const Words& words) {
    seed = GlibcSeed(seed);
    // Word 0 is the seed itself, not reduced: 4294967295 ends in bits 11, its remainder 2147483646
    // in 10.
    Low2 state{seed & 1, (seed >> 1) & 1};
    for (std::size_t j = 1; j < kWords; ++j) {
        state.low |= (words[j] & 1) << j;
        state.high |= ((words[j] >> 1) & 1) << j;
    }
    return state;
}

}  // namespace bistabil_core
