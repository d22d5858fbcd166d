/*
 * Runs jobs on a fixed set of threads over a bounded queue and settles the race between a call's
 * result and its deadline. submit queues a job and wakes an idle worker or, if none is idle, calls
 * a lingering one back; work() takes jobs in order of arrival. A job may call linger() to wait on
 * a descriptor until its thread is wanted. mutex_ guards the queue, the worker lists and the stop
 * flags, while each PendingCall has its own mutex.
 */
#include "server/call_pool.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace velmor::server {

bool PendingCall::start() {
    std::lock_guard lock(mutex_);
    // The pool runs a queued job without looking at this state, so the job itself has to call
    // start() and stop on false.
    if (state_ != State::Queued) {
        return false;
    }
    state_ = State::Running;
    return true;
}

bool PendingCall::complete() {
    std::lock_guard lock(mutex_);
    // complete() and abandon() take the same mutex, so only one of them can win.
    if (state_ == State::Abandoned) {
        return false;
    }
    state_ = State::Done;
    return true;
}

std::optional<PendingCall::State> PendingCall::abandon() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Done || state_ == State::Abandoned) {
        return std::nullopt;
    }
    const State was = state_;
    state_ = State::Abandoned;
    // Repeats the state as an atomic, so that submit and run_call can read it without the mutex.
    abandoned_ = true;
    return was;
}

thread_local CallPool::Worker* CallPool::current_ = nullptr;

// Non-blocking, because the event is written and read while the pool's mutex is held.
CallPool::Worker::Worker() : event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (event < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

CallPool::Worker::~Worker() {
    ::close(event);
}

CallPool::CallPool(std::size_t workers, std::size_t queue_limit) : queue_limit_(queue_limit) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

CallPool::~CallPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Worker* w : idle_) {
            w->woken = true;
            w->wake.notify_one();
        }
        idle_.clear();
        call_back_lingering();
    }
    for (std::thread& t : threads_) {
        // Joined without the lock, which the workers need to empty the queue.
        t.join();
    }
}

bool CallPool::submit(std::shared_ptr<PendingCall> call, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= queue_limit_) {
            // Entries given up are dropped only when room is short: with a limit of 256 and 3
            // given up, 253 stay and the new call fits.
            std::erase_if(queue_, [](const Entry& e) { return e.call->abandoned().load(); });
        }
        if (queue_.size() >= queue_limit_) {
            return false;
        }
        queue_.push_back({std::move(call), std::move(job)});
        if (!idle_.empty()) {
            Worker* w = idle_.back();
            // Taken off the list here and not on waking, so the next submit does not signal the
            // same worker twice.
            idle_.pop_back();
            w->woken = true;
            w->wake.notify_one();
        } else if (!lingering_.empty()) {
            call_back(*lingering_.back());
            lingering_.pop_back();
        }
    }
    return true;
}

void CallPool::call_back(Worker& w) {
    w.wanted = true;
    const std::uint64_t one = 1;
    // Only interrupts the poll in linger(); the wanted flag is what decides.
    [[maybe_unused]] const ssize_t n = ::write(w.event, &one, sizeof one);
}

void CallPool::call_back_lingering() {
    for (Worker* w : lingering_) {
        call_back(*w);
    }
    lingering_.clear();
}

CallPool::Linger CallPool::linger(int fd, std::chrono::milliseconds time) {
    Worker* self = current_;
    {
        std::lock_guard lock(mutex_);
        if (self == nullptr || self->pool != this || stopping_ || lingering_ended_ ||
            !queue_.empty()) {
            return Linger::Needed;
        }
        self->wanted = false;
        lingering_.push_back(self);
    }
    std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {self->event, POLLIN, 0}}};
    const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(time.count()));
    std::lock_guard lock(mutex_);
    // Being wanted outranks a readable descriptor. The caller has already taken the worker off the
    // list, and reading the event keeps the next poll from returning at once.
    if (self->wanted) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(self->event, &count, sizeof count);
        return Linger::Needed;
    }
    std::erase(lingering_, self);
    // A poll that fails also counts as TimedOut.
    return ready > 0 && waits[0].revents != 0 ? Linger::Readable : Linger::TimedOut;
}

void CallPool::end_lingering() {
    std::lock_guard lock(mutex_);
    lingering_ended_ = true;
    call_back_lingering();
}

std::size_t CallPool::lingering() const {
    std::lock_guard lock(mutex_);
    return lingering_.size();
}

void CallPool::work() {
    Worker self;
    self.pool = this;
    // Lets linger() find the worker of its own thread.
    current_ = &self;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // Looked at again after each wake, since a worker just done with its job may have
            // taken the entry first.
            while (queue_.empty() && !stopping_) {
                self.woken = false;
                idle_.push_back(&self);
                self.wake.wait(lock, [&self] { return self.woken; });
            }
            // Reached only when stopping, so queued jobs still run before the thread ends.
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front().job);
            queue_.pop_front();
        }
        // Run without the lock, which linger() takes itself.
        job();
    }
}

}  // namespace velmor::server
