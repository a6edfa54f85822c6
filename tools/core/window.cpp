/*
 * Splits a window of seconds into aligned portions and runs them on a pool, with workers claiming
 * portion numbers from a shared atomic counter. RunPortions lets portions finish in any order.
 * RunInOrder has workers fill a ring of slots while one taker empties them in ascending order, a
 * mutex and two condition variables keeping the two sides in step. In both, an exception stops
 * further portions from being started.
 */
#include "core/window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bistabil_core {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// Progress on this thread, a few times a second at most.
class Ticker {
  public:
    // Keeps a reference, so the Progress must outlive the Ticker.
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
    // Starting from now means that work shorter than the interval makes no tick.
    Clock::time_point last_ = Clock::now();
};

}  // namespace

// With portions of 1048576 seconds, a window from 1000000 to 3000000 has first_ 0 and count_ 3;
// From and To clip the outer two portions to the window.
WindowRunner::WindowRunner(const Window& window, unsigned threads, std::int64_t portion,
                           Progress progress)
    : window_(window),
      threads_(std::max(1u, threads)),
      size_(portion),
      first_(FloorDiv(window.from, portion)),
      count_(FloorDiv(window.to, portion) - first_ + 1),
      progress_(std::move(progress)) {}

unsigned WindowRunner::RunPortions(Pool& pool, const PortionWork& work) const {
    std::atomic<std::int64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    Ticker ticker(progress_);
    const std::function<void(unsigned)> job = [&](unsigned index) {
        try {
            for (std::int64_t p; (p = next++) < count_;) {
                work(index, From(p), To(p));
                done += static_cast<std::uint64_t>(To(p) - From(p) + 1);
                // Ticker has no lock, so workers of a threaded pool leave it alone and the
                // function given to pool.Run below reports instead.
                if (!pool.threaded()) ticker.Tick(done, window_.size());
            }
        } catch (...) {
            next = count_;  // the others stop too
            throw;
        }
    };
    pool.Run(job, [&] {
        if (!pool.threaded()) return;
        while (!pool.Done(static_cast<int>(kProgressEvery.count()))) {
            if (progress_) progress_(done, window_.size());
        }
    });
    // Ticks may have skipped the last portions, so the final count is reported here.
    if (progress_) progress_(done, window_.size());
    return pool.workers();
}

// Portion p always uses slot p % slots. With 4 slots, portion 5 shares slot 1 with portion 1 and
// waits until taken is at least 2.
bool WindowRunner::RunInOrder(Pool& pool, unsigned slots, const SlotWork& visit,
                              const std::function<bool(unsigned)>& take) const {
    std::uint64_t taken_seconds = 0;
    Ticker ticker(progress_);
    // Without threads one slot is enough: it is visited and taken before the next portion begins.
    if (!pool.threaded()) {
        for (std::int64_t p = 0; p < count_; ++p) {
            visit(0, 0, From(p), To(p));
            if (!take(0)) return false;
            taken_seconds += static_cast<std::uint64_t>(To(p) - From(p) + 1);
            ticker.Tick(taken_seconds, window_.size());
        }
        if (progress_) progress_(taken_seconds, window_.size());
        return true;
    }
    std::mutex mutex;
    std::condition_variable to_workers;          // a slot was taken
    std::condition_variable to_taker;            // a portion was visited
    // Starts at -1 because 0 is a real portion number.
    std::vector<std::int64_t> ready(slots, -1);  // the portion each slot holds, visited
    std::int64_t taken = 0;                      // portions handed to take
    bool stop = false;
    std::atomic<std::int64_t> next{0};
    const auto halt = [&] {
        {
            // Set under the mutex, so that a thread between testing its condition and falling
            // asleep cannot miss the wake-up.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        to_workers.notify_all();
        to_taker.notify_all();
    };
    const std::function<void(unsigned)> job = [&](unsigned worker) {
        try {
            for (std::int64_t p; (p = next++) < count_;) {
                const auto slot = static_cast<unsigned>(p % slots);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // The portion the taker needs next equals taken and so passes at once, which
                    // keeps full slots from blocking the run.
                    to_workers.wait(lock, [&] { return stop || p < taken + slots; });
                    if (stop) return;
                }
                // Visited without the lock: the slot is this worker's alone until ready names p.
                visit(worker, slot, From(p), To(p));
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ready[slot] = p;
                }
                to_taker.notify_one();
            }
        } catch (...) {
            halt();
            throw;
        }
    };
    bool whole = true;
    pool.Run(job, [&] {
        try {
            for (std::int64_t p = 0; p < count_; ++p) {
                const auto slot = static_cast<unsigned>(p % slots);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    while (!to_taker.wait_for(lock, kProgressEvery,
                                              [&] { return stop || ready[slot] == p; })) {
                        // Unlocked during the callback, so that a slow report does not hold up the
                        // workers.
                        lock.unlock();
                        if (progress_) progress_(taken_seconds, window_.size());
                        lock.lock();
                    }
                    // The taker returns right after setting stop itself, so a stop seen here comes
                    // from a worker that threw.
                    if (stop) {
                        whole = false;
                        return;
                    }
                }
                const bool more = take(slot);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    // Raised only after take has returned, since this frees the slot for portion p
                    // + slots.
                    taken = p + 1;
                    if (!more) stop = true;  // not undoing a halt
                }
                // Waiting workers hold different portions, so all are woken for the right one to
                // go on.
                to_workers.notify_all();
                if (!more) {
                    whole = false;
                    return;
                }
                taken_seconds += static_cast<std::uint64_t>(To(p) - From(p) + 1);
                ticker.Tick(taken_seconds, window_.size());
            }
        } catch (...) {
            // Without this, workers waiting for a free slot would sleep on, as taken no longer
            // moves.
            halt();
            throw;
        }
    });
    if (whole && progress_) progress_(taken_seconds, window_.size());
    return whole;
}

}  // namespace bistabil_core
