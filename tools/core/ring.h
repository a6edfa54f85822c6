// What every companion knows of bistabil's runs, written once: the ring and its rule, the two
// C libraries' rand() that seed it, generation 0, the record layout, and a run's measures.
#ifndef BISTABIL_CORE_RING_H
#define BISTABIL_CORE_RING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bits.h"
#include "core/constants.h"

namespace bistabil_core {

enum class Generator {
    kGlibc,   // the GNU C library's rand(): Linux, LF line ends
    kMsvcrt,  // the Microsoft C runtime's: Windows, CR LF line ends
};

const char* GeneratorName(Generator generator);
std::optional<Generator> GeneratorNamed(std::string_view name);
Generator NativeGenerator();  // of the platform this was built for
const char* LineEnd(Generator generator);

// The seed that glibc's srand(seed) takes: 0 as 1, since a state of zeros would stay zero.
// Every path that seeds glibc's generator, or stands for it, asks this.
constexpr std::uint32_t GlibcSeed(std::uint32_t seed) { return seed == 0 ? 1 : seed; }

// glibc's rand() after srand(seed): random()'s default additive feedback generator (TYPE_3,
// 31 words of state), r[i] = r[i-3] + r[i-31], filled by the 16807 multiplier modulo 2^31-1
// and run 310 steps before the first number.
class GlibcRand {
  public:
    explicit GlibcRand(std::uint32_t seed);
    int Next();

  private:
    std::array<std::uint32_t, 34> ring_{};  // the last 34 words, r[i] at i % 34
    int next_ = 0;                          // i of the next word
};

// msvcrt's rand() after srand(seed): a 32-bit congruential generator that gives bits 16-30.
class MsvcrtRand {
  public:
    explicit MsvcrtRand(std::uint32_t seed) : state_(seed) {}
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fff);
    }

  private:
    std::uint32_t state_;
};

// msvcrt's rand() % 2 depends on the seed's low 17 bits alone: seeds this far apart start
// from the same generation 0.
inline constexpr std::int64_t kMsvcrtPeriod = std::int64_t{1} << 17;

using Row = std::array<unsigned char, kCells>;

// A row as a word (core/bits.h), and back.
Bits ToBits(const Row& row);
Row FromBits(Bits bits);

// Generation 0 as bistabil makes it: srand(seed), then rand() % 2 for cell 0 to 49.
Row Generation0(Generator generator, std::uint32_t seed);
// msvcrt's generation 0 as bits.
Bits MsvcrtGeneration0(std::uint32_t seed);

// The majority rule for one cell of 0 or 1: the neighbours' state where they agree, else its own.
inline int Majority(int left, int self, int right) {
    return (left & right) | (left & self) | (self & right);
}
// The same for the cells of up to 64 runs at once, run k's in bit k.
inline std::uint64_t Majority(std::uint64_t left, std::uint64_t self, std::uint64_t right) {
    return (left & right) | (left & self) | (self & right);
}

// The majority rule on the ring, as bistabil's Calculator applies it.
Row Step(const Row& row);

// Generations 0 to 100 of the run seeded with `seed`.
std::vector<Row> Run(Generator generator, std::uint32_t seed);

// The rows from `first` in bistabil's record layout (each value and a space, then space, line
// end, space), with the generator's platform's line end.
std::string Records(const std::vector<Row>& rows, std::size_t first, Generator generator);

// A generation's measures, on a ring of any width.
int Ones(const unsigned char* row, int width);
int Walls(const unsigned char* row, int width);  // neighbours that differ, last and first too
int Changed(const unsigned char* before, const unsigned char* row, int width);
// Whether `next` is what the majority rule makes of `row` on a ring of `width`.
bool FollowsFrom(const unsigned char* row, const unsigned char* next, int width);

enum class Settled { kNo, kFixed, kPeriodTwo };

struct Settling {
    Settled how = Settled::kNo;
    int from = 0;  // the row, from 0, where the fixed point or the period starts
};

// When rows 0 to generations - 1 settled, from whether row g equals row g - 1 (`same1(g)`) and
// row g - 2 (`same2(g)`). A fixed point needs the last two rows alike, a period two rows more.
template <typename Same1, typename Same2>
Settling SettlingOf(int generations, Same1 same1, Same2 same2) {
    Settling settling;
    if (generations < 2) return settling;
    // From the end backwards: the earliest row that every later one equals.
    int fixed_from = generations - 1;
    while (fixed_from > 0 && same1(fixed_from)) --fixed_from;
    if (fixed_from < generations - 1) return {Settled::kFixed, fixed_from};
    // The earliest row from which each one two on equals it. Within that stretch a row differs
    // from the next exactly when the one after does, so its start decides.
    int period_from = generations - 2;
    while (period_from > 0 && same2(period_from + 1)) --period_from;
    if (period_from + 2 < generations && !same1(period_from + 1)) {
        return {Settled::kPeriodTwo, period_from};
    }
    return settling;
}

// What a summary line says of one run, its generations numbered from the file's first.
struct RunMeasures {
    int width = kCells;
    int generations = kGenerations + 1;
    int first = 0;           // the number of the generation that first_ones, first_walls measure
    int rule_broken_at = 0;  // the first generation not following the one before, else 0
    Settled settled = Settled::kNo;
    int settled_from = 0;  // the generation where the fixed point or the period starts
    int first_ones = 0;
    int last_ones = 0;
    int first_walls = 0;
    int last_walls = 0;
};

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_RING_H
