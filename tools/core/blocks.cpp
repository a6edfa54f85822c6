/*
 * Cuts a window of seconds into aligned blocks and lets a fixed set of threads work through them,
 * either in whatever order they finish or handed back in the order of their seconds. The threads
 * sleep until Run publishes a job, and Run waits for them all, which is what lets a job capture
 * the caller's locals by reference. Blocks are claimed from an atomic counter, so a faster thread
 * takes more of them. Progress is reported from the calling thread, and a worker's exception
 * surfaces there too. Without threads the same work runs inline.
 */
#include "core/blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>

namespace bistabil_core {
namespace {

// Rounds down for a positive b, where plain division rounds toward zero: with b = 8, second -1
// belongs to block -1, not to block 0 beside second 1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

using Clock = std::chrono::steady_clock;
// Kept in milliseconds, since its count is passed to Pool::Done as such.
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// The window's blocks of `block` seconds, numbered from 0.
struct Blocks {
    Blocks(const Window& of, std::int64_t size)
        : window(of),
          block(size),
          first(FloorDiv(of.from, size)),
          count(FloorDiv(of.to, size) - first + 1) {}
    // Blocks are aligned to multiples of `block`, not to the window, so the two end blocks are
    // clipped: seconds 10 to 25 in blocks of 8 give 10-15, 16-23 and 24-25.
    std::int64_t From(std::int64_t b) const { return std::max(window.from, (first + b) * block); }
    std::int64_t To(std::int64_t b) const {
        return std::min(window.to, (first + b + 1) * block - 1);
    }

    Window window;
    std::int64_t block;
    std::int64_t first;
    std::int64_t count;
};

// Progress on this thread, a few times a second at most.
class Ticker {
  public:
    explicit Ticker(const Progress& progress) : progress_(progress) {}
    void Tick(std::uint64_t done, std::uint64_t total) {
        if (!progress_) return;
        const auto now = Clock::now();
        if (now - last_ < kProgressEvery) return;
        last_ = now;
        progress_(done, total);
    }

  private:
    const Progress& progress_;
    // Starts at construction, so work shorter than the interval makes no report from Tick.
    Clock::time_point last_ = Clock::now();
};

}  // namespace

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

Pool::Pool(unsigned threads) {
    if (threads <= 1) return;
    // Held while the threads start, which may take all the memory there is, and given back for
    // the calling thread once they have: a member, so that it is truly allocated.
    room_.reset(new (std::nothrow) char[kCallersRoom]);
    room_after_.reset(new (std::nothrow) char[kRoomAfter]);
    try {
        if (!room_ || !room_after_) throw std::bad_alloc();
        // With the capacity reserved here, emplace_back below has no list to grow, so a bad_alloc
        // there concerns the new thread alone.
        threads_.reserve(threads);
    } catch (const std::bad_alloc&) {
        room_.reset();
        room_after_.reset();
        return;
    }
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&Pool::Serve, this, i);
        } catch (const std::system_error&) {
            // Stopping at the first refusal keeps the workers numbered from 0 without gaps, as
            // workers() implies.
            break;
        } catch (const std::bad_alloc&) {
            break;  // no memory for the thread's state: as refused
        }
    }
    room_.reset();
}

Pool::~Pool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a thread between testing its condition and going to sleep
        // cannot miss the wake-up.
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    room_after_.reset();
}

void Pool::Serve(unsigned index) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing counts rather than waiting for a bare signal lets a thread that reaches
            // this point after Run's notify still find the job.
            wake_.wait(lock, [&] { return quit_ || jobs_ != seen; });
            if (quit_) return;
            seen = jobs_;
            job = job_;
        }
        // Caught here and thrown again in the caller's thread: one that escaped a thread
        // would end the process.
        std::exception_ptr failure;
        try {
            (*job)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure && !failed_) failed_ = failure;
        if (--busy_ == 0) idle_.notify_all();
    }
}

void Pool::Run(const std::function<void(unsigned)>& job, const std::function<void()>& alongside) {
    if (threads_.empty()) {
        // An exception from the job leaves directly here, and alongside is then not run.
        job(0);
        if (alongside) alongside();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        // Counts every thread, not just those awake, so a job ends only after each has taken it;
        // jobs_ therefore cannot move on twice past a sleeping thread.
        busy_ = static_cast<unsigned>(threads_.size());
        failed_ = nullptr;
        ++jobs_;
    }
    wake_.notify_all();
    std::exception_ptr failure;
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            // Held back until the threads are done: leaving now would destroy the job and the
            // locals it refers to while they are in use.
            failure = std::current_exception();
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
    // An exception from alongside takes precedence over a worker's, whichever came first.
    if (!failure) failure = failed_;
    failed_ = nullptr;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

bool Pool::Done(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return busy_ == 0; });
}

unsigned ShareBlocks(Pool& pool, const Window& window, const BlockWork& work,
                     const Progress& progress, std::int64_t block) {
    const Blocks blocks(window, block);
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::uint64_t> done{0};
    Ticker ticker(progress);
    const std::function<void(unsigned)> job = [&](unsigned index) {
        try {
            for (std::int64_t b; (b = next_block++) < blocks.count;) {
                work(index, blocks.From(b), blocks.To(b));
                done += static_cast<std::uint64_t>(blocks.To(b) - blocks.From(b) + 1);
                // Without threads, alongside runs after the job, so progress has to come from
                // inside the loop; with threads, the calling thread reports it below.
                if (!pool.threaded()) ticker.Tick(done, window.size());
            }
        } catch (...) {
            next_block = blocks.count;  // the others stop too
            throw;
        }
    };
    pool.Run(job, [&] {
        if (!pool.threaded()) return;
        // Done doubles as the timer: it returns false after each interval and true as soon as the
        // last thread finishes.
        while (!pool.Done(static_cast<int>(kProgressEvery.count()))) {
            if (progress) progress(done, window.size());
        }
    });
    if (progress) progress(done, window.size());
    return pool.workers();
}

unsigned ShareBlocks(const Window& window, unsigned threads, const BlockWork& work,
                     const Progress& progress, std::int64_t block) {
    const Blocks blocks(window, block);
    // No more threads than blocks: 8 threads asked for a window of 3 blocks become 3, and a single
    // block runs on the calling thread.
    Pool pool(static_cast<unsigned>(std::min<std::int64_t>(std::max(1u, threads), blocks.count)));
    return ShareBlocks(pool, window, work, progress, block);
}

bool ShareInOrder(Pool& pool, const Window& window, std::int64_t block, unsigned slots,
                  const std::function<void(unsigned, unsigned, std::int64_t, std::int64_t)>& visit,
                  const std::function<bool(unsigned, std::int64_t, std::int64_t)>& take,
                  const Progress& progress) {
    const Blocks blocks(window, block);
    std::uint64_t taken_seconds = 0;
    Ticker ticker(progress);
    if (!pool.threaded()) {
        // One slot is enough here, as each block is taken before the next is visited.
        for (std::int64_t b = 0; b < blocks.count; ++b) {
            visit(0, 0, blocks.From(b), blocks.To(b));
            if (!take(0, blocks.From(b), blocks.To(b))) return false;
            taken_seconds += static_cast<std::uint64_t>(blocks.To(b) - blocks.From(b) + 1);
            ticker.Tick(taken_seconds, window.size());
        }
        if (progress) progress(taken_seconds, window.size());
        return true;
    }
    slots = std::max(1u, slots);
    std::mutex mutex;
    std::condition_variable to_workers;          // a slot was taken
    std::condition_variable to_taker;            // a block was visited
    std::vector<std::int64_t> ready(slots, -1);  // the block each slot holds, visited
    std::int64_t taken = 0;                      // blocks handed to take
    bool stop = false;
    std::atomic<std::int64_t> next_block{0};
    const auto halt = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        to_workers.notify_all();
        to_taker.notify_all();
    };
    const std::function<void(unsigned)> job = [&](unsigned worker) {
        try {
            for (std::int64_t b; (b = next_block++) < blocks.count;) {
                const auto slot = static_cast<unsigned>(b % slots);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // Block b reuses the slot of block b - slots, which must have been taken
                    // first. With 4 slots and 2 blocks taken, blocks 2 to 5 may go ahead and block
                    // 6 waits for block 2. The next block due always passes, so the wait cannot
                    // deadlock.
                    to_workers.wait(lock, [&] { return stop || b < taken + slots; });
                    if (stop) return;
                }
                visit(worker, slot, blocks.From(b), blocks.To(b));
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    // Set under the mutex after the visit, so the taker that sees b here also sees
                    // the slot's finished contents.
                    ready[slot] = b;
                }
                to_taker.notify_one();
            }
        } catch (...) {
            // Without this the taker would wait forever for the block that failed.
            halt();
            throw;
        }
    };
    bool whole = true;
    pool.Run(job, [&] {
        try {
            for (std::int64_t b = 0; b < blocks.count; ++b) {
                const auto slot = static_cast<unsigned>(b % slots);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    while (!to_taker.wait_for(lock, kProgressEvery,
                                              [&] { return stop || ready[slot] == b; })) {
                        // Unlocked during the callback, so that a slow report does not hold up the
                        // workers.
                        lock.unlock();
                        if (progress) progress(taken_seconds, window.size());
                        lock.lock();
                    }
                    // Only a worker's failure can have set stop by now; Run throws its exception
                    // again once this returns.
                    if (stop) {
                        whole = false;
                        return;
                    }
                }
                const bool more = take(slot, blocks.From(b), blocks.To(b));
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    // Advanced after take has returned, because from then on a worker may
                    // overwrite the slot.
                    taken = b + 1;
                    if (!more) stop = true;  // not undoing a halt
                }
                // Wakes all, since the workers wait for different blocks and a single wake-up
                // could go to one that still may not proceed.
                to_workers.notify_all();
                if (!more) {
                    whole = false;
                    return;
                }
                taken_seconds += static_cast<std::uint64_t>(blocks.To(b) - blocks.From(b) + 1);
                ticker.Tick(taken_seconds, window.size());
            }
        } catch (...) {
            // Releases workers waiting for a slot, which Run would otherwise wait for without end.
            halt();
            throw;
        }
    });
    if (whole && progress) progress(taken_seconds, window.size());
    return whole;
}

}  // namespace bistabil_core
