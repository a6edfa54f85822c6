// The body every kernel file shares, for its own lane type: included by kernel_*.cpp alone,
// and all in an unnamed namespace, so that each file has its own copy built for its own
// processor (see kernel_abi.h).
//
// A kernel takes 512 consecutive glibc seeds, in lanes: a vector of W words holds one cell, or
// one bit of one word, of 64 W seeds, seed W b + w in bit b of word w. So after the transpose
// a vector holds the rows of W consecutive seeds, stored as they are, and counted W at once.
// - The seeded words: word j of seed first + k is start_j + offset_j(k) modulo 2^31 - 1, and
//   only its two low bits matter. The sum wraps exactly when offset_j(k) >= 2^31 - 1 - start_j,
//   and wrapping subtracts 2^31 - 1, which adds 1 to the low bits. So each word's two bits are
//   a table's two bits plus start_j's plus that one comparison: the comparison is the only
//   work per lane, and the processor's widest compare-to-mask does 4 to 16 lanes an
//   instruction (Isa::AtLeast).
// - Generation 0: glibc's feedback r[n] = r[n-3] + r[n-31] is run on the two low bits alone,
//   modulo 4, bit-sliced: 3 logical operations a word for every lane, 360 words to cell 49.
// - The measures: the rule is stepped on all lanes at once (one majority a cell), until every
//   lane has a row equal to the one before or the one two before; each lane's last row is
//   kept as it settles. A bit transpose then gives each lane's rows 0 and last, to count.
#ifndef BISTABIL_CORE_KERNEL_GLIBC_H
#define BISTABIL_CORE_KERNEL_GLIBC_H

#include <cstdint>

#include "core/kernel_abi.h"

namespace bistabil_core {
namespace kernel {
namespace {

constexpr int kFirstCellWord = 344;  // glibc's rand() for cell i is word 344 + i, shifted by 1
constexpr int kWordRing = 64;        // words kept, a power of two past the feedback's 31

template <typename Isa>
struct Lanes {
    using V = typename Isa::V;
    static constexpr int kWords = static_cast<int>(sizeof(V) / 8);
    static constexpr int kCount = 64 * kWords;

    static V Fill(std::uint64_t x) { return V{} | x; }
    static V Load(const std::uint64_t* words) {
        V v;
        __builtin_memcpy(&v, words, sizeof v);
        return v;
    }
    static std::uint64_t Word(const V& v, int w) {
        std::uint64_t word;
        __builtin_memcpy(&word, reinterpret_cast<const char*>(&v) + 8 * w, 8);
        return word;
    }
    static bool Any(const V& v) {
        std::uint64_t any = 0;
        for (int w = 0; w < kWords; ++w) any |= Word(v, w);
        return any != 0;
    }
    static V Majority(const V& a, const V& b, const V& c) { return (a & b) | (c & (a | b)); }
};

// Bit 1 of glibc's words 344 to 393 for the `group`th group of Lanes::kCount lanes: cells 0
// to 49 of generation 0, handed to `cell(i, v)` in order; `cell` returns false to stop.
template <typename Isa, typename Cell>
inline void Generation0(const GlibcTables& tables, const GlibcStart& start, int group, Cell cell) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    V low[kWordRing];
    V high[kWordRing];
    const int w0 = group * L::kWords;
    low[0] = L::Load(&tables.low[0][w0]);
    high[0] = L::Load(&tables.high[0][w0]);
    for (int j = 1; j < kGlibcWords; ++j) {
        const std::uint32_t s = start.start[j];
        const V wraps = Isa::AtLeast(&tables.offset[j][group * L::kCount], kGlibcModulus - s);
        const V bit0 = L::Fill(0 - std::uint64_t{s & 1});
        const V bit1 = L::Fill(0 - std::uint64_t{(s >> 1) & 1});
        const V t0 = L::Load(&tables.low[j][w0]);
        const V t1 = L::Load(&tables.high[j][w0]);
        low[j] = t0 ^ bit0 ^ wraps;
        high[j] = t1 ^ bit1 ^ L::Majority(t0, bit0, wraps);
    }
    for (int j = kGlibcWords; j < 34; ++j) {
        low[j] = low[j - kGlibcWords];
        high[j] = high[j - kGlibcWords];
    }
    for (int n = 34; n < kFirstCellWord + kCells; ++n) {
        const V& a = low[(n - 31) % kWordRing];
        const V& b = low[(n - 3) % kWordRing];
        const V h = high[(n - 31) % kWordRing] ^ high[(n - 3) % kWordRing] ^ (a & b);
        low[n % kWordRing] = a ^ b;
        high[n % kWordRing] = h;
        if (n >= kFirstCellWord && !cell(n - kFirstCellWord, h)) return;
    }
}

// In place: a[k] in, for k below 64, becomes the rows of lanes k: bit i of word w of a[k] is
// bit k of word w of cell i (Hacker's Delight, 7-3, on every word of a vector at once).
template <typename Isa>
inline void Transpose(typename Isa::V (&a)[64]) {
    std::uint64_t mask = 0x00000000ffffffffu;
    for (unsigned width = 32; width != 0; width >>= 1, mask ^= mask << width) {
        for (unsigned k = 0; k < 64; k = ((k | width) + 1) & ~width) {
            const typename Isa::V t = ((a[k] >> width) ^ a[k | width]) & mask;
            a[k] ^= t << width;
            a[k | width] ^= t;
        }
    }
}

// Bits 50 to 63 of a lane's last row, free in the transpose, carry its settling.
constexpr int kFromBit = 50;  // settled_from, 7 bits
constexpr int kFixedBit = 57;
constexpr int kPeriodTwoBit = 58;
constexpr int kFromBits = 7;

// The measures of the W seeds whose rows of generation 0 are `first` and whose last rows are
// `last` (with their settling above the cells, as Settle leaves them), as W words of Run in
// order.
template <typename Isa>
inline typename Isa::V MeasuresOf(typename Isa::V first, typename Isa::V last) {
    using V = typename Isa::V;
    const V fixed = (last >> kFixedBit) & 1;
    const V period_2 = (last >> kPeriodTwoBit) & 1;
    const V from = (last >> kFromBit) & ((1u << kFromBits) - 1);
    last &= kRingMask;
    auto walls = [](const V& x) { return x ^ (((x >> 1) | (x << (kCells - 1))) & kRingMask); };
    // Run's fields in order, on a processor whose words are little-endian.
    return fixed | period_2 << 1 | from << 8 | Isa::Count(first) << 16 |
           Isa::Count(walls(first)) << 24 | Isa::Count(last) << 32 | Isa::Count(walls(last)) << 40;
}

// The rule stepped on every lane of `rows` (cells 0 to 49) until each has settled, or to
// generation 100. Returns in `last` each lane's last row in cells 0 to 49 and its settling in
// rows kFromBit and on. Lanes are stepped on after they settle: a fixed row stays what it is,
// and a blinking one may be left in either phase: on 50 cells only the two alternating rows
// blink, and each has the other's ones and walls.
template <typename Isa>
inline void Settle(const typename Isa::V (&rows)[64], typename Isa::V (&last)[64]) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    V buffers[3][kCells];
    for (int i = 0; i < kCells; ++i) {
        buffers[0][i] = rows[i];
        buffers[1][i] = V{};
    }
    for (V& v : last) v = V{};
    V* before = buffers[0];
    V* two_before = buffers[1];
    V* row = buffers[2];
    V active = L::Fill(~std::uint64_t{0});
    V period_2_lanes{};
    for (int g = 1;; ++g) {
        V moved{};    // lanes whose row differs from the one before
        V moved_2{};  // and from the one two before
        for (int i = 0; i < kCells; ++i) {
            const V& left = before[i == 0 ? kCells - 1 : i - 1];
            const V& right = before[i == kCells - 1 ? 0 : i + 1];
            const V cell = L::Majority(left, before[i], right);
            row[i] = cell;
            moved |= cell ^ before[i];
            moved_2 |= cell ^ two_before[i];
        }
        const V fixed = active & ~moved;
        const V period_2 = g >= 2 ? active & moved & ~moved_2 : V{};
        // g - 2 is below 0 only at g = 1, where no lane has a period.
        const auto fixed_from = static_cast<std::uint64_t>(g - 1);
        const auto period_from = static_cast<std::uint64_t>(g - 2);
        for (int b = 0; b < kFromBits; ++b) {
            last[kFromBit + b] |= (fixed & L::Fill(0 - ((fixed_from >> b) & 1))) |
                                  (period_2 & L::Fill(0 - ((period_from >> b) & 1)));
        }
        last[kFixedBit] |= fixed;
        period_2_lanes |= period_2;
        active &= ~(fixed | period_2);
        if (g == kGenerations || !L::Any(active)) break;
        V* const oldest = two_before;
        two_before = before;
        before = row;
        row = oldest;
    }
    last[kPeriodTwoBit] = period_2_lanes;
    for (int i = 0; i < kCells; ++i) last[i] = row[i];
}

// The rows of lanes `lane0` on, stored and measured: rows0 in the lanes' layout, cells 0 to 49
// in vectors 0 to 49 and no other bit set.
template <typename Isa>
inline void StoreAndMeasure(typename Isa::V (&rows0)[64], int lane0, std::uint64_t* rows,
                            Run* runs) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    V last[64];
    if (runs != nullptr) {
        Settle<Isa>(rows0, last);
        Transpose<Isa>(last);
    }
    Transpose<Isa>(rows0);
    static_assert(sizeof(Run) == 8, "a word a run");
    for (int k = 0; k < 64; ++k) {
        if (rows != nullptr) __builtin_memcpy(&rows[lane0 + L::kWords * k], &rows0[k], sizeof(V));
        if (runs != nullptr) {
            const V measures = MeasuresOf<Isa>(rows0[k], last[k]);
            __builtin_memcpy(&runs[lane0 + L::kWords * k], &measures, sizeof(V));
        }
    }
}

template <typename Isa>
void Runs(const GlibcTables& tables, const GlibcStart& start, std::uint64_t* rows, Run* runs) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    for (int group = 0; group < kBatch / L::kCount; ++group) {
        V rows0[64];
        for (V& v : rows0) v = V{};
        Generation0<Isa>(tables, start, group, [&](int i, const V& v) {
            rows0[i] = v;
            return true;
        });
        StoreAndMeasure<Isa>(rows0, group * L::kCount, rows, runs);
    }
}

// Any 512 rows of generation 0, from any generator: the transpose takes them to cells as it
// takes cells to rows.
template <typename Isa>
void Measures(const std::uint64_t* rows, Run* runs) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    for (int group = 0; group < kBatch / L::kCount; ++group) {
        V cells[64];
        for (int k = 0; k < 64; ++k) {
            __builtin_memcpy(&cells[k], &rows[group * L::kCount + L::kWords * k], sizeof(V));
            cells[k] &= kRingMask;
        }
        Transpose<Isa>(cells);
        StoreAndMeasure<Isa>(cells, group * L::kCount, nullptr, runs);
    }
}

// Cell i of generation 1 is known once cell i + 1 of generation 0 is: a lane drops out at its
// first cell that differs from the target, and the cells stop once every lane has.
template <typename Isa>
void Matches(const GlibcTables& tables, const GlibcStart& start, std::uint64_t target,
             std::uint64_t* found) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    auto wanted = [target](int i) { return L::Fill(0 - ((target >> i) & 1)); };
    for (int group = 0; group < kBatch / L::kCount; ++group) {
        V cell0{};
        V cell1{};
        V before{};
        V self{};
        V wrong{};
        bool all_wrong = false;
        Generation0<Isa>(tables, start, group, [&](int i, const V& v) {
            if (i == 0) {
                cell0 = before = v;
            } else if (i == 1) {
                cell1 = self = v;
            } else {
                wrong |= L::Majority(before, self, v) ^ wanted(i - 1);
                before = self;
                self = v;
                if (!L::Any(~wrong)) {
                    all_wrong = true;
                    return false;
                }
            }
            return true;
        });
        if (!all_wrong) {
            wrong |= L::Majority(before, self, cell0) ^ wanted(kCells - 1);
            wrong |= L::Majority(self, cell0, cell1) ^ wanted(0);
        }
        // Back from lanes to the order of the seeds; nearly always there is none.
        for (int w = 0; w < L::kWords; ++w) found[group * L::kWords + w] = 0;
        for (int w = 0; w < L::kWords; ++w) {
            for (std::uint64_t right = ~L::Word(wrong, w); right != 0; right &= right - 1) {
                const int seed = group * L::kCount + L::kWords * __builtin_ctzll(right) + w;
                found[seed / 64] |= std::uint64_t{1} << (seed % 64);
            }
        }
    }
}

// A kernel file's export: its width is its lane type's.
template <typename Isa>
constexpr Implementation Exported(Kernel kernel, unsigned needs) {
    return {kernel, Lanes<Isa>::kWords, needs, Runs<Isa>, Matches<Isa>, Measures<Isa>};
}

}  // namespace
}  // namespace kernel
}  // namespace bistabil_core

#endif  // BISTABIL_CORE_KERNEL_GLIBC_H
