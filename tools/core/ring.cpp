/*
 * Makes a run from its seed and measures its rows: a generator's draws fill generation 0, Step
 * turns each row into the next, and Run collects the rows that Records lays out as text. The
 * Generator value picks both the rand() and the line end. A cell is a byte of 0 or 1, and the
 * measures rely on that, since they add and XOR the bytes.
 */
#include "core/ring.h"

namespace bistabil_core {

const char* GeneratorName(Generator generator) {
    return generator == Generator::kGlibc ? "glibc" : "msvcrt";
}

std::optional<Generator> GeneratorNamed(std::string_view name) {
    if (name == "glibc") return Generator::kGlibc;
    if (name == "msvcrt") return Generator::kMsvcrt;
    return std::nullopt;
}

Generator NativeGenerator() {
#ifdef _WIN32
    return Generator::kMsvcrt;
#else
    return Generator::kGlibc;
#endif
}

const char* LineEnd(Generator generator) { return generator == Generator::kGlibc ? "\n" : "\r\n"; }

GlibcRand::GlibcRand(std::uint32_t seed) {
    seed = GlibcSeed(seed);
    ring_[0] = seed;
    // glibc takes the seed as a signed 32-bit word; Schrage's method keeps the product in range.
    std::int32_t word = static_cast<std::int32_t>(seed);
    // 2147483647 is 16807 * 127773 + 2836, so the difference below is congruent to 16807 * word
    // without leaving 32 bits: 1 gives 16807, then 282475249. A negative seed gives a negative hi
    // and lo, and the one addition still suffices.
    for (std::size_t i = 1; i < 31; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        ring_[i] = static_cast<std::uint32_t>(word);
    }
    // Words 31 to 33 repeat words 0 to 2, and the feedback sum starts from word 34.
    for (std::size_t i = 31; i < 34; ++i) ring_[i] = ring_[i - 31];
    next_ = 34;
    for (int i = 0; i < 310; ++i) Next();
}

int GlibcRand::Next() {
    auto at = [this](int i) -> std::uint32_t& { return ring_[static_cast<std::size_t>(i % 34)]; };
    // The sum wraps modulo 2^32. It must be read before the store, which overwrites the word 34
    // steps back.
    const std::uint32_t word = at(next_ - 31) + at(next_ - 3);
    at(next_) = word;
    // 68 and 34 name the same slot modulo 34, so the jump back leaves the ring's order intact.
    next_ = next_ == 67 ? 34 : next_ + 1;  // within 34..67, so that next_ - 31 stays positive
    return static_cast<int>(word >> 1);
}

Bits ToBits(const Row& row) {
    Bits bits = 0;
    // Cell i becomes bit i; a cell above 1 would spill into its neighbours' bits.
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

template <typename Rand>
Row Fill(Rand rand) {
    Row row;
    for (auto& cell : row) cell = static_cast<unsigned char>(rand.Next() % 2);
    return row;
}

}  // namespace

Row Generation0(Generator generator, std::uint32_t seed) {
    return generator == Generator::kGlibc ? Fill(GlibcRand(seed)) : Fill(MsvcrtRand(seed));
}

Bits MsvcrtGeneration0(std::uint32_t seed) {
    MsvcrtRand rand(seed);
    Bits row = 0;
    // The same draws in the same order as Fill, so cell i is bit i as in ToBits.
    for (int i = 0; i < kCells; ++i) row |= Bits(rand.Next() % 2) << i;
    return row;
}

Row Step(const Row& row) {
    Row next;
    for (int i = 0; i < kCells; ++i) {
        // Adding kCells - 1 instead of subtracting 1 keeps the index from going negative: cell 0's
        // left neighbour is the last cell.
        const int left = row[static_cast<std::size_t>((i + kCells - 1) % kCells)];
        const int right = row[static_cast<std::size_t>((i + 1) % kCells)];
        next[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(Majority(left, row[static_cast<std::size_t>(i)], right));
    }
    return next;
}

std::vector<Row> Run(Generator generator, std::uint32_t seed) {
    std::vector<Row> rows{Generation0(generator, seed)};
    for (int g = 1; g <= kGenerations; ++g) rows.push_back(Step(rows.back()));
    return rows;
}

std::string Records(const std::vector<Row>& rows, std::size_t first, Generator generator) {
    const std::string line_end = LineEnd(generator);
    std::string out;
    // The exact length: with 50 cells, 103 bytes a row for LF and 104 for CR LF. `first` must not
    // exceed rows.size(), as the unsigned difference would wrap.
    out.reserve((rows.size() - first) * (2 * kCells + 2 + line_end.size()));
    for (std::size_t g = first; g < rows.size(); ++g) {
        for (const unsigned char cell : rows[g]) {
            out += static_cast<char>('0' + cell);
            out += ' ';
        }
        out += ' ';
        out += line_end;
        out += ' ';
    }
    return out;
}

int Ones(const unsigned char* row, int width) {
    int ones = 0;
    for (int i = 0; i < width; ++i) ones += row[i];
    return ones;
}

int Walls(const unsigned char* row, int width) {
    // The pair that closes the ring, so width must be at least 1. For 0 1 1 0 it adds 0 and the
    // loop adds 2.
    int walls = row[width - 1] ^ row[0];
    for (int i = 0; i + 1 < width; ++i) walls += row[i] ^ row[i + 1];
    return walls;
}

int Changed(const unsigned char* before, const unsigned char* row, int width) {
    int changed = 0;
    for (int i = 0; i < width; ++i) changed += before[i] ^ row[i];
    return changed;
}

// The two end cells, whose neighbours wrap around the ring, are checked before the loop, so
// that the loop needs no wrapping index. On a ring of one or two cells they are all its cells.
bool FollowsFrom(const unsigned char* row, const unsigned char* next, int width) {
    const int last = width - 1;
    auto at_end = [&](int i) {
        return next[i] == Majority(row[(i + last) % width], row[i], row[(i + 1) % width]);
    };
    if (!at_end(0) || !at_end(last)) return false;
    // Differences are gathered by OR rather than by leaving early; a single wrong cell keeps the
    // result nonzero.
    int wrong = 0;
    for (int i = 1; i < last; ++i) wrong |= next[i] ^ Majority(row[i - 1], row[i], row[i + 1]);
    return wrong == 0;
}

}  // namespace bistabil_core
