#include "search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace bistabil_seed {
namespace {

constexpr std::uint32_t kModulus = 2147483647;  // of glibc's seeding multiplier, 2^31 - 1
constexpr int kWords = 31;                      // glibc's state

// Without a processor flag, std::popcount is a library call on x86; this is inlined.
int BitCount(std::uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
}

// Whether the generation 0 that `cell(i)` gives, cell by cell, steps to `target`. Cells are
// asked for in order and only as far as the first cell of generation 1 that differs: nearly
// every seed fails within a handful.
template <typename Cells>
bool StepsTo(const Row& target, Cells& cell) {
    const int first = cell(0);
    const int second = cell(1);
    int before = first;
    int self = second;
    for (int i = 2; i < kCells; ++i) {
        const int after = cell(i);
        if (Majority(before, self, after) != target[static_cast<std::size_t>(i - 1)]) return false;
        before = self;
        self = after;
    }
    return Majority(before, self, first) == target[kCells - 1] &&
           Majority(self, first, second) == target[0];
}

// glibc's rand() % 2 for cell i is bit 1 of feedback word 344 + i, and the feedback adds words
// modulo 2^32: so bits 0 and 1 of that word are a fixed sum, modulo 4, of bits 0 and 1 of the
// 31 seeded words. Seeded word j is the seed times 16807^j modulo 2^31 - 1, which moves by a
// constant from one seed to the next. A seed so costs 30 additions and a few bit counts per
// cell tried, instead of 340 steps of the generator.
class GlibcCells {
  public:
    GlibcCells() {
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
                low_[static_cast<std::size_t>(i)] |= std::uint32_t{word[j] & 1u} << j;
                high_[static_cast<std::size_t>(i)] |= std::uint32_t{(word[j] >> 1) & 1u} << j;
            }
        }
        std::uint64_t power = 1;
        for (int j = 1; j < kWords; ++j) {
            power = power * 16807 % kModulus;
            multiplier_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(power);
        }
    }

    // Appends to `found` the seeds from `first` to `last` whose generation 0 steps to `target`.
    // The range must not hold 2^31 - 1 and 2^31 both: there glibc's signed seed turns over.
    void Search(std::uint32_t first, std::uint32_t last, const Row& target,
                std::vector<std::uint32_t>& found) const {
        std::uint32_t seed = first;
        if (seed == 0) {  // glibc seeds 0 as 1
            if (Matches(1, Seeded(1), target)) found.push_back(0);
            if (last == 0) return;
            seed = 1;
        }
        std::array<std::uint32_t, kWords> words = Seeded(seed);
        for (;;) {
            if (Matches(seed, words, target)) found.push_back(seed);
            if (seed == last) return;
            ++seed;
            for (std::size_t j = 1; j < kWords; ++j) {
                const std::uint32_t word = words[j] + multiplier_[j];
                words[j] = word >= kModulus ? word - kModulus : word;
            }
        }
    }

  private:
    // Seeded words 1 to 30: glibc's seed as a signed 32-bit number, times 16807^j, modulo 2^31 - 1.
    std::array<std::uint32_t, kWords> Seeded(std::uint32_t seed) const {
        const auto signed_seed = static_cast<std::int64_t>(static_cast<std::int32_t>(seed));
        const auto base =
            static_cast<std::uint64_t>((signed_seed % kModulus + kModulus) % kModulus);
        std::array<std::uint32_t, kWords> words{};
        for (std::size_t j = 1; j < kWords; ++j) {
            words[j] = static_cast<std::uint32_t>(base * multiplier_[j] % kModulus);
        }
        return words;
    }

    bool Matches(std::uint32_t seed, const std::array<std::uint32_t, kWords>& words,
                 const Row& target) const {
        if (seed == 0) seed = 1;
        std::uint32_t low = seed & 1;
        std::uint32_t high = (seed >> 1) & 1;
        for (std::size_t j = 1; j < kWords; ++j) {
            low |= (words[j] & 1) << j;
            high |= ((words[j] >> 1) & 1) << j;
        }
        // Bit 1 of the sum of (l + 2h)(a + 2b) over the words is bit 1 of the count of l·a,
        // flipped by the parity of the count of l·b + h·a.
        auto cell = [&](int i) {
            const std::uint32_t l = low_[static_cast<std::size_t>(i)];
            const std::uint32_t h = high_[static_cast<std::size_t>(i)];
            return static_cast<int>(((BitCount(l & low) >> 1) ^ BitCount((l & high) ^ (h & low))) &
                                    1);
        };
        return StepsTo(target, cell);
    }

    std::array<std::uint32_t, kCells> low_{};         // bits 0 of cell i's coefficients
    std::array<std::uint32_t, kCells> high_{};        // bits 1
    std::array<std::uint32_t, kWords> multiplier_{};  // 16807^j modulo 2^31 - 1
};

void SearchMsvcrt(std::uint32_t first, std::uint32_t last, const Row& target,
                  std::vector<std::uint32_t>& found) {
    for (std::uint32_t seed = first;; ++seed) {
        MsvcrtRand rand(seed);
        auto cell = [&rand](int) { return rand.Next() % 2; };
        if (StepsTo(target, cell)) found.push_back(seed);
        if (seed == last) return;
    }
}

// Seconds are searched in blocks aligned to this many, so that no block holds both sides of
// a seed's turn at 2^31 or 2^32.
constexpr std::int64_t kBlock = std::int64_t{1} << 20;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress) {
    Window searched = window;
    if (generator == Generator::kMsvcrt && window.size() > kMsvcrtPeriod) {
        searched.to = window.from + kMsvcrtPeriod - 1;
    }
    static const GlibcCells glibc;
    const std::int64_t first_block = FloorDiv(searched.from, kBlock);
    const std::int64_t blocks = FloorDiv(searched.to, kBlock) - first_block + 1;

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::int64_t> seconds;
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::uint64_t> done{0};
    unsigned running = 0;
    // What ended a worker (memory that ran out), thrown again here: not through a thread.
    std::exception_ptr failed;
    auto work = [&] {
        std::exception_ptr failure;
        std::vector<std::uint32_t> found;
        std::vector<std::int64_t> mine;
        try {
            for (std::int64_t b; (b = next_block++) < blocks;) {
                const std::int64_t from = std::max(searched.from, (first_block + b) * kBlock);
                const std::int64_t to = std::min(searched.to, (first_block + b + 1) * kBlock - 1);
                found.clear();
                const auto seed = [](std::int64_t second) {
                    return static_cast<std::uint32_t>(second);
                };
                if (generator == Generator::kGlibc) {
                    glibc.Search(seed(from), seed(to), generation1, found);
                } else {
                    SearchMsvcrt(seed(from), seed(to), generation1, found);
                }
                for (const std::uint32_t s : found) mine.push_back(from + (s - seed(from)));
                done += static_cast<std::uint64_t>(to - from + 1);
            }
        } catch (...) {
            failure = std::current_exception();
            next_block = blocks;  // the others stop too
        }
        const std::lock_guard<std::mutex> lock(mutex);
        try {
            if (!failure) seconds.insert(seconds.end(), mine.begin(), mine.end());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !failed) failed = failure;
        --running;
        finished.notify_all();
    };

    const auto workers =
        static_cast<unsigned>(std::clamp<std::int64_t>(blocks, 1, std::max(1u, threads)));
    std::vector<std::thread> pool;
    {
        // Started under the lock, so that no thread finishes before `running` counts it. A
        // thread the system refuses leaves its blocks to the others, or to this one.
        std::unique_lock<std::mutex> lock(mutex);
        if (workers > 1) {
            running = workers;
            for (unsigned i = 0; i < workers; ++i) {
                try {
                    pool.emplace_back(work);
                } catch (const std::system_error&) {
                    break;
                }
            }
            running -= workers - static_cast<unsigned>(pool.size());
        }
        if (pool.empty()) {
            running = 1;
            lock.unlock();
            work();
        } else {
            while (!finished.wait_for(lock, std::chrono::milliseconds(250),
                                      [&] { return running == 0; })) {
                if (progress) progress(done, searched.size());
            }
        }
    }
    for (std::thread& thread : pool) thread.join();
    if (failed) std::rethrow_exception(failed);
    if (progress) progress(done, searched.size());

    std::sort(seconds.begin(), seconds.end());
    if (searched.to != window.to) {
        // The rest of the window repeats what was searched.
        const std::size_t base = seconds.size();
        for (std::size_t i = 0; i < base; ++i) {
            for (std::int64_t s = seconds[i] + kMsvcrtPeriod; s <= window.to; s += kMsvcrtPeriod) {
                seconds.push_back(s);
            }
        }
        std::sort(seconds.begin(), seconds.end());
    }
    return seconds;
}

}  // namespace bistabil_seed
