// The two C libraries' rand(), written out so that a run of either platform can be redone on
// either, and the runs of bistabil that they seed.
#ifndef BISTABIL_SEED_GENERATORS_H
#define BISTABIL_SEED_GENERATORS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bistabil_seed {

inline constexpr int kCells = 50;         // in bistabil's ring
inline constexpr int kGenerations = 100;  // that bistabil writes, after generation 0

enum class Generator {
    kGlibc,   // the GNU C library's rand(): Linux, LF line ends
    kMsvcrt,  // the Microsoft C runtime's: Windows, CR LF line ends
};

const char* GeneratorName(Generator generator);
std::optional<Generator> GeneratorNamed(std::string_view name);
Generator NativeGenerator();  // of the platform this was built for
const char* LineEnd(Generator generator);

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

using Row = std::array<unsigned char, kCells>;

// Generation 0 as bistabil makes it: srand(seed), then rand() % 2 for cell 0 to 49.
Row Generation0(Generator generator, std::uint32_t seed);

// The majority rule for one cell of 0 or 1: the neighbours' state where they agree, else its own.
inline int Majority(int left, int self, int right) {
    return (left & right) | (left & self) | (self & right);
}

// The majority rule on the ring, as bistabil's Calculator applies it.
Row Step(const Row& row);

// Generations 0 to 100 of the run seeded with `seed`.
std::vector<Row> Run(Generator generator, std::uint32_t seed);

// The rows in bistabil's record layout (each value and a space, then space, line end, space),
// with the generator's platform's line end.
std::string Records(const std::vector<Row>& rows, std::size_t first, Generator generator);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_GENERATORS_H
