/*
 * Handles a 50-cell ring as one 64-bit word, from a C library seed to the measures of its run. A
 * glibc seed passes through Seeded and Pack into two bit masks, from which Generation0 forms the
 * row; an msvcrt seed runs its generator instead. MeasureRun then steps a row until it repeats or
 * the generations run out. The glibc tables are filled once and shared, and the seed given to Pack
 * must be the one its words belong to, also after Advance.
 */
#include "core/fast.h"

#include <vector>

namespace bistabil_core {

Bits ToBits(const Row& row) {
    Bits bits = 0;
    // Each cell is widened before the shift, since cells past 31 would not fit an int. A cell must
    // be 0 or 1: a 2 would set the next cell's bit.
    for (int i = 0; i < kCells; ++i) bits |= Bits{row[static_cast<std::size_t>(i)]} << i;
    return bits;
}

Row FromBits(Bits bits) {
    Row row;
    for (int i = 0; i < kCells; ++i) {
        row[static_cast<std::size_t>(i)] = static_cast<unsigned char>((bits >> i) & 1);
    }
    return row;
}

namespace {

#ifdef __GNUC__
#define BISTABIL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define BISTABIL_ALWAYS_INLINE inline
#endif

// The steps of a run and its counts, with the bit count passed in as `count`. Always inlined:
// the copy built for the processor's bit-count instruction (BISTABIL_POPCNT_AT_RUN_TIME)
// then uses the instruction at every count, instead of a call to the plain one.
template <typename Count>
BISTABIL_ALWAYS_INLINE RunMeasures Measure(Bits generation0, Count count) {
    RunMeasures run;
    run.first_ones = count(generation0);
    run.first_walls = count(generation0 ^ RotateRight(generation0));
    Bits two_before = 0;
    Bits before = generation0;
    Bits last = 0;
    int g = 1;
    for (; g <= kGenerations; ++g) {
        const Bits row = StepBits(before);
        if (row == before) {
            run.settled = Settled::kFixed;
            run.settled_from = g - 1;
            last = row;
            break;
        }
        // At generation 1 two_before is still a placeholder 0, not a row. A lone one dies at once,
        // and without the guard its empty row would match and settle from -1.
        if (g >= 2 && row == two_before) {
            run.settled = Settled::kPeriodTwo;
            run.settled_from = g - 2;
            // Here `row` equals generation g - 2 and `before` is g - 1, so parity picks the final
            // row. With 100 generations and settling from 3, 97 remain, which is odd, so the last
            // row is generation 4, `before`.
            last = (kGenerations - run.settled_from) % 2 == 0 ? row : before;
            break;
        }
        two_before = before;
        before = row;
    }
    if (g > kGenerations) last = before;
    run.last_ones = count(last);
    run.last_walls = count(last ^ RotateRight(last));
    return run;
}

#if BISTABIL_POPCNT_AT_RUN_TIME
// Call it after HasPopcnt has answered true, as a processor without the instruction would fault
// here.
__attribute__((target("popcnt"))) RunMeasures MeasureRunPopcnt(Bits generation0) {
    return Measure(generation0, [](Bits x) { return __builtin_popcountll(x); });
}

bool HasPopcnt() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}
#endif

}  // namespace

RunMeasures MeasureRunPlain(Bits generation0) {
    return Measure(generation0, [](Bits x) { return BitCount(x); });
}

RunMeasures MeasureRun(Bits generation0) {
#if BISTABIL_POPCNT_AT_RUN_TIME
    if (HasPopcnt()) return MeasureRunPopcnt(generation0);
#endif
    return MeasureRunPlain(generation0);
}

const GlibcCells& GlibcCells::Get() {
    static const GlibcCells cells;
    return cells;
}

GlibcCells::GlibcCells() {
    // Each word as its coefficients, modulo 4, over the seeded words.
    std::vector<std::array<std::uint8_t, kWords>> words(344 + kCells);
    for (std::size_t j = 0; j < kWords; ++j) words[j][j] = 1;
    for (std::size_t n = kWords; n < 34; ++n) words[n] = words[n - kWords];
    // Word 34 is word 3 plus word 31, itself a copy of word 0, so its coefficients are 1 at 0 and
    // at 3.
    for (std::size_t n = 34; n < words.size(); ++n) {
        for (std::size_t j = 0; j < kWords; ++j) {
            words[n][j] = static_cast<std::uint8_t>((words[n - 31][j] + words[n - 3][j]) & 3);
        }
    }
    for (int i = 0; i < kCells; ++i) {
        const auto& word = words[static_cast<std::size_t>(344 + i)];
        for (std::size_t j = 0; j < kWords; ++j) {
            low_[static_cast<std::size_t>(i)] |= std::uint32_t{word[j] & 1u} << j;
            high_[static_cast<std::size_t>(i)] |= std::uint32_t{(word[j] >> 1) & 1u} << j;
        }
    }
    std::uint64_t power = 1;
    for (int j = 1; j < kWords; ++j) {
        power = power * 16807 % kGlibcModulus;
        multiplier_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(power);
    }
}

GlibcCells::Words GlibcCells::Seeded(std::uint32_t seed) const {
    seed = GlibcSeed(seed);
    const auto signed_seed = static_cast<std::int64_t>(static_cast<std::int32_t>(seed));
    // The remainder keeps the sign of a negative seed, so the modulus is added back: seed
    // 4294967295 is read as -1 and gives 2147483646.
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
    Low2 state{seed & 1, (seed >> 1) & 1};
    for (std::size_t j = 1; j < kWords; ++j) {
        state.low |= (words[j] & 1) << j;
        state.high |= ((words[j] >> 1) & 1) << j;
    }
    return state;
}

Bits MsvcrtGeneration0(std::uint32_t seed) {
    MsvcrtRand rand(seed);
    Bits row = 0;
    // The generator has state, so cell 0 must take the first draw and the rest follow in order.
    for (int i = 0; i < kCells; ++i) row |= Bits(rand.Next() % 2) << i;
    return row;
}

}  // namespace bistabil_core
