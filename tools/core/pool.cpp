#include "core/pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

namespace bistabil_core {

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

Pool::Pool(unsigned threads) {
    if (threads <= 1) return;
    // Held while the threads start, which may take all the memory there is, and given back for
    // the calling thread once they have: a member, so that it is truly allocated.
    room_.reset(new (std::nothrow) char[kCallersRoom]);
    room_after_.reset(new (std::nothrow) char[kRoomAfter]);
    try {
        if (!room_ || !room_after_) throw std::bad_alloc();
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
        job(0);
        if (alongside) alongside();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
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
            failure = std::current_exception();
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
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

}  // namespace bistabil_core
