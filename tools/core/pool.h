// The threads that run a window's seconds: started once, and each given the jobs of the run.
#ifndef BISTABIL_CORE_POOL_H
#define BISTABIL_CORE_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bistabil_core {

// The threads worth starting: every core, or one where the system cannot tell.
unsigned Cores();

// Threads started once, which take each job given them until the pool ends: a window runner
// makes one for each call, so that --each streams its whole window through the same threads.
// A thread the system refuses, for its stack or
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

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_POOL_H
