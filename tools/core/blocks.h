// Windows of seconds, and sharing one among threads in blocks.
#ifndef BISTABIL_CORE_BLOCKS_H
#define BISTABIL_CORE_BLOCKS_H

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bistabil_core {

// Seconds of Unix time, both ends included. A second's seed is its low 32 bits, as
// (unsigned)time() gives it; a window spans at most 2^32 seconds.
struct Window {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint64_t size() const { return static_cast<std::uint64_t>(to - from) + 1; }
};

inline constexpr std::int64_t kEverySeed = std::int64_t{1} << 32;

// Blocks are aligned to this many seconds, so that no block holds both sides of a seed's turn
// at 2^31 (glibc's signed seed) or 2^32.
inline constexpr std::int64_t kBlock = std::int64_t{1} << 20;

// Called now and then, from the calling thread, with how many seconds are done.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a thread does with one block, `from` to `to`; `worker` numbers the thread, below the
// count that ShareBlocks returns, so that each can keep its own results.
using BlockWork = std::function<void(unsigned worker, std::int64_t from, std::int64_t to)>;

// The threads worth starting: every core, or one where the system cannot tell.
unsigned Cores();

// Threads started once, for every job of a run. A thread the system refuses, for its stack or
// its state, leaves its work to the others; where none starts, the calling thread is the one
// worker. Whatever a thread needs beyond its stack is the caller's to reserve before the pool
// starts, so that the threads allocate nothing; the pool keeps room, while it starts them, for
// what the calling thread allocates while they run and after.
class Pool {
  public:
    explicit Pool(unsigned threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // How many workers there are: the threads, or the calling thread alone.
    unsigned workers() const {
        return threads_.empty() ? 1 : static_cast<unsigned>(threads_.size());
    }
    bool threaded() const { return !threads_.empty(); }

    // job(worker) on every worker at once, while alongside() runs on this thread (after the job,
    // where there are no threads); returns once both are done. The first exception of any is
    // thrown again here.
    void Run(const std::function<void(unsigned worker)>& job,
             const std::function<void()>& alongside = nullptr);
    // Whether the job has ended on every thread, waiting up to `milliseconds` for it.
    bool Done(int milliseconds);

    // What the calling thread may allocate while the threads run, and after them, when their
    // stacks may stay mapped for threads to come: room kept for it.
    static constexpr std::size_t kCallersRoom = std::size_t{1} << 20;
    static constexpr std::size_t kRoomAfter = std::size_t{8} << 20;

  private:
    void Serve(unsigned index);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void(unsigned)>* job_ = nullptr;
    std::uint64_t jobs_ = 0;  // started, so that a thread takes each once
    unsigned busy_ = 0;
    bool quit_ = false;
    std::exception_ptr failed_;
    std::unique_ptr<char[]> room_;        // kept for the caller while the threads start
    std::unique_ptr<char[]> room_after_;  // and until they end
};

// Runs `work` over the window's blocks of `block` seconds, a power of two up to kBlock, on the
// pool's workers, or on a pool of up to `threads` of its own. Returns how many workers there
// were.
unsigned ShareBlocks(Pool& pool, const Window& window, const BlockWork& work,
                     const Progress& progress = nullptr, std::int64_t block = kBlock);
unsigned ShareBlocks(const Window& window, unsigned threads, const BlockWork& work,
                     const Progress& progress = nullptr, std::int64_t block = kBlock);

// The window's blocks of `block` seconds visited on the pool's workers, each into one of
// `slots` results, visit(worker, slot, from, to), and handed to take(slot, from, to) on this
// thread in the order of their seconds; a slot is visited again once taken, so that a window
// of any size holds only `slots` results. Stops at the first take that returns false; returns
// whether every block was taken.
bool ShareInOrder(
    Pool& pool, const Window& window, std::int64_t block, unsigned slots,
    const std::function<void(unsigned worker, unsigned slot, std::int64_t from, std::int64_t to)>&
        visit,
    const std::function<bool(unsigned slot, std::int64_t from, std::int64_t to)>& take,
    const Progress& progress = nullptr);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_BLOCKS_H
