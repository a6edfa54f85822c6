#include "blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace bistabil_core {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned ShareBlocks(const Window& window, unsigned threads, const BlockWork& work,
                     const Progress& progress, std::int64_t block) {
    const std::int64_t first_block = FloorDiv(window.from, block);
    const std::int64_t blocks = FloorDiv(window.to, block) - first_block + 1;
    const auto workers =
        static_cast<unsigned>(std::clamp<std::int64_t>(blocks, 1, std::max(1u, threads)));

    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::uint64_t> done{0};
    unsigned running = 0;
    // The exception that ended a worker (memory that ran out), caught in its thread and
    // thrown again here, in the caller's: one that escaped a thread would end the process.
    std::exception_ptr failed;
    auto worker = [&](unsigned index) {
        std::exception_ptr failure;
        try {
            for (std::int64_t b; (b = next_block++) < blocks;) {
                const std::int64_t from = std::max(window.from, (first_block + b) * block);
                const std::int64_t to = std::min(window.to, (first_block + b + 1) * block - 1);
                work(index, from, to);
                done += static_cast<std::uint64_t>(to - from + 1);
            }
        } catch (...) {
            failure = std::current_exception();
            next_block = blocks;  // the others stop too
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (failure && !failed) failed = failure;
        --running;
        finished.notify_all();
    };

    std::vector<std::thread> pool;
    // Before any thread runs: a vector that grew among running threads could fail and drop
    // them still joinable.
    pool.reserve(workers);
    {
        // Started under the lock, so that no thread finishes before `running` counts it. A
        // thread the system refuses leaves its blocks to the others, or to this one.
        std::unique_lock<std::mutex> lock(mutex);
        if (workers > 1) {
            running = workers;
            for (unsigned i = 0; i < workers; ++i) {
                try {
                    pool.emplace_back(worker, i);
                } catch (const std::system_error&) {
                    break;
                } catch (const std::bad_alloc&) {
                    break;  // no memory for the thread's state: as refused
                }
            }
            running -= workers - static_cast<unsigned>(pool.size());
        }
        if (pool.empty()) {
            running = 1;
            lock.unlock();
            worker(0);
        } else {
            while (!finished.wait_for(lock, std::chrono::milliseconds(250),
                                      [&] { return running == 0; })) {
                if (progress) progress(done, window.size());
            }
        }
    }
    for (std::thread& thread : pool) thread.join();
    if (failed) std::rethrow_exception(failed);
    if (progress) progress(done, window.size());
    return workers;
}

}  // namespace bistabil_core
