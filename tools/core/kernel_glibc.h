// The body every kernel file shares, for its own lane type: included by kernel_*.cpp alone,
// and all in an unnamed namespace, so that each file has its own copy built for its own
// processor (see kernel_abi.h).
//
// A kernel takes 512 consecutive glibc seeds, in lanes: lane k of a vector of W words is bit
// k % 64 of word k / 64, and one vector holds one cell, or one bit of one word, of every lane.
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

#include "kernel_abi.h"

namespace bistabil_core {
namespace kernel {
namespace {

constexpr int kRingCells = 50;
constexpr int kLastGeneration = 100;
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

// Bit 1 of glibc's words 344 to 393 for the `chunk`th group of Lanes::kCount lanes: cells 0
// to 49 of generation 0, handed to `cell(i, v)` in order; `cell` returns false to stop.
template <typename Isa, typename Cell>
inline void Generation0(const GlibcTables& tables, const GlibcStart& start, int chunk,
                        Cell cell) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    V low[kWordRing];
    V high[kWordRing];
    const int w0 = chunk * L::kWords;
    low[0] = L::Load(&tables.low[0][w0]);
    high[0] = L::Load(&tables.high[0][w0]);
    for (int j = 1; j < kSeededWords; ++j) {
        const std::uint32_t s = start.start[j];
        const V wraps = Isa::AtLeast(&tables.offset[j][chunk * L::kCount], kModulus - s);
        const V bit0 = L::Fill(0 - std::uint64_t{s & 1});
        const V bit1 = L::Fill(0 - std::uint64_t{(s >> 1) & 1});
        const V t0 = L::Load(&tables.low[j][w0]);
        const V t1 = L::Load(&tables.high[j][w0]);
        low[j] = t0 ^ bit0 ^ wraps;
        high[j] = t1 ^ bit1 ^ L::Majority(t0, bit0, wraps);
    }
    for (int j = kSeededWords; j < 34; ++j) {
        low[j] = low[j - kSeededWords];
        high[j] = high[j - kSeededWords];
    }
    for (int n = 34; n < kFirstCellWord + kRingCells; ++n) {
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

inline std::uint64_t RotateRight(std::uint64_t row) {
    return (row >> 1) | ((row & 1) << (kRingCells - 1));
}

template <typename Isa>
void Runs(const GlibcTables& tables, const GlibcStart& start, std::uint64_t* rows, Run* runs) {
    using L = Lanes<Isa>;
    using V = typename L::V;
    for (int chunk = 0; chunk < kBatch / L::kCount; ++chunk) {
        const int lane0 = chunk * L::kCount;
        V rows0[64];
        for (V& v : rows0) v = V{};
        Generation0<Isa>(tables, start, chunk, [&](int i, const V& v) {
            rows0[i] = v;
            return true;
        });
        if (runs != nullptr) {
            V buffers[3][kRingCells];
            V last[64];
            for (int i = 0; i < kRingCells; ++i) buffers[0][i] = rows0[i];
            for (V& v : buffers[1]) v = V{};
            for (V& v : last) v = V{};
            V* before = buffers[0];
            V* two_before = buffers[1];
            V* row = buffers[2];
            for (int k = 0; k < L::kCount; ++k) {
                runs[lane0 + k].settled = 0;
                runs[lane0 + k].settled_from = 0;
            }
            // Each lane's settling, for the lanes set in `settle`.
            auto note = [&](const V& settle, std::uint8_t how, int from) {
                for (int w = 0; w < L::kWords; ++w) {
                    for (std::uint64_t m = L::Word(settle, w); m != 0; m &= m - 1) {
                        Run& run = runs[lane0 + 64 * w + __builtin_ctzll(m)];
                        run.settled = how;
                        run.settled_from = static_cast<std::uint8_t>(from);
                    }
                }
            };
            V active = L::Fill(~std::uint64_t{0});
            for (int g = 1; g <= kLastGeneration; ++g) {
                V moved = V{};    // lanes whose row differs from the one before
                V moved_2 = V{};  // and from the one two before
                for (int i = 0; i < kRingCells; ++i) {
                    const V left = before[i == 0 ? kRingCells - 1 : i - 1];
                    const V right = before[i == kRingCells - 1 ? 0 : i + 1];
                    const V cell = L::Majority(left, before[i], right);
                    row[i] = cell;
                    moved |= cell ^ before[i];
                    moved_2 |= cell ^ two_before[i];
                }
                const V fixed = active & ~moved;
                const V period_2 = g >= 2 ? active & moved & ~moved_2 : V{};
                const V settle = fixed | period_2;
                if (L::Any(settle)) {
                    // A fixed row is both; a period ends on generation 100 with the row of
                    // g's parity.
                    const V* kept = g % 2 == 0 ? row : before;
                    for (int i = 0; i < kRingCells; ++i) {
                        last[i] = (last[i] & ~settle) | (kept[i] & settle);
                    }
                    note(fixed, 1, g - 1);
                    note(period_2, 2, g - 2);
                    active &= ~settle;
                    if (!L::Any(active)) break;
                }
                V* const oldest = two_before;
                two_before = before;
                before = row;
                row = oldest;
            }
            if (L::Any(active)) {
                for (int i = 0; i < kRingCells; ++i) {
                    last[i] = (last[i] & ~active) | (before[i] & active);
                }
            }
            Transpose<Isa>(last);
            for (int w = 0; w < L::kWords; ++w) {
                for (int k = 0; k < 64; ++k) {
                    const std::uint64_t x = L::Word(last[k], w);
                    Run& run = runs[lane0 + 64 * w + k];
                    run.last_ones = static_cast<std::uint8_t>(Isa::Count(x));
                    run.last_walls = static_cast<std::uint8_t>(Isa::Count(x ^ RotateRight(x)));
                }
            }
        }
        Transpose<Isa>(rows0);
        for (int w = 0; w < L::kWords; ++w) {
            for (int k = 0; k < 64; ++k) {
                const std::uint64_t x = L::Word(rows0[k], w);
                rows[lane0 + 64 * w + k] = x;
                if (runs != nullptr) {
                    Run& run = runs[lane0 + 64 * w + k];
                    run.first_ones = static_cast<std::uint8_t>(Isa::Count(x));
                    run.first_walls = static_cast<std::uint8_t>(Isa::Count(x ^ RotateRight(x)));
                }
            }
        }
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
    for (int chunk = 0; chunk < kBatch / L::kCount; ++chunk) {
        V cell0{};
        V cell1{};
        V before{};
        V self{};
        V wrong{};
        bool all_wrong = false;
        Generation0<Isa>(tables, start, chunk, [&](int i, const V& v) {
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
            wrong |= L::Majority(before, self, cell0) ^ wanted(kRingCells - 1);
            wrong |= L::Majority(self, cell0, cell1) ^ wanted(0);
        }
        for (int w = 0; w < L::kWords; ++w) found[chunk * L::kWords + w] = ~L::Word(wrong, w);
    }
}

}  // namespace
}  // namespace kernel
}  // namespace bistabil_core

#endif  // BISTABIL_CORE_KERNEL_GLIBC_H
