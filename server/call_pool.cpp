#include "server/call_pool.h"

#include <algorithm>

namespace velmor::server {

bool PendingCall::start() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Queued) {
        return false;
    }
    state_ = State::Running;
    return true;
}

bool PendingCall::complete() {
    std::lock_guard lock(mutex_);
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
    abandoned_ = true;
    return was;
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
        for (Idle* w : idle_) {
            w->woken = true;
            w->wake.notify_one();
        }
        idle_.clear();
    }
    for (std::thread& t : threads_) {
        t.join();
    }
}

bool CallPool::submit(std::shared_ptr<PendingCall> call, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= queue_limit_) {
            std::erase_if(queue_, [](const Entry& e) { return e.call->abandoned().load(); });
        }
        if (queue_.size() >= queue_limit_) {
            return false;
        }
        queue_.push_back({std::move(call), std::move(job)});
        if (!idle_.empty()) {
            Idle* w = idle_.back();
            idle_.pop_back();
            w->woken = true;
            w->wake.notify_one();
        }
    }
    return true;
}

void CallPool::work() {
    Idle self;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            while (queue_.empty() && !stopping_) {
                self.woken = false;
                idle_.push_back(&self);
                self.wake.wait(lock, [&self] { return self.woken; });
            }
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front().job);
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace velmor::server
