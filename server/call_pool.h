#pragma once
// The workers that run the remote calls, apart from the threads that serve the sockets: a
// fixed number of threads over a bounded queue, and a call's deadline.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/call.h"

namespace velmor::server {

// The text of a call refused because no worker can take it in time.
inline constexpr const char* kBusyText =
    "Maximum number of concurrent connections exceeded.  Please try again later";

// One call handed to the workers. The worker that runs it and the front that waits for it
// meet here: either the worker's result arrives before the deadline, or the front gives up
// on it; a call given up before a worker took it never runs, and one given up while running
// commits nothing.
class PendingCall {
  public:
    enum class State { Queued, Running, Done, Abandoned };

    // Worker: false when the front gave up on the call before it started.
    bool start();
    // Worker: true when the front still waits for the call's result (the call is then done).
    bool complete();
    // Front: gives up on the call; the state it had, or nullopt when it was done already.
    std::optional<State> abandon();
    // Set once the front gave up: the running call checks it before committing.
    const std::atomic<bool>& abandoned() const { return abandoned_; }

  private:
    std::mutex mutex_;
    State state_ = State::Queued;
    std::atomic<bool> abandoned_{false};
};

class CallPool {
  public:
    CallPool(std::size_t workers, std::size_t queue_limit);
    ~CallPool();  // runs what is queued, then joins the workers
    CallPool(const CallPool&) = delete;
    CallPool& operator=(const CallPool&) = delete;

    // Queues the job of a call; false when the queue is full of calls not given up. An idle
    // worker takes it, else one lingering is called away.
    bool submit(std::shared_ptr<PendingCall> call, std::function<void()> job);

    enum class Linger {
        Readable,  // the descriptor has bytes (or an end or an error) to read
        TimedOut,
        Needed,  // a call waits in the queue or the pool stops: the worker is wanted back
    };
    // In a job: the worker waits on a descriptor, at most the time, while no call waits for a
    // worker. Needed at once when one waits, the pool stops, lingering has ended or the caller is
    // no worker of this pool.
    Linger linger(int fd, std::chrono::milliseconds time);
    // No worker lingers from now on: the ones lingering are wanted back.
    void end_lingering();
    // Workers lingering now.
    std::size_t lingering() const;

  private:
    // A worker waits idle on its own condition: the one idle the shortest is woken first, so
    // at a low rate the same worker, its caches warm, takes every call. It lingers on a
    // descriptor and on its own event, which calls it back.
    struct Worker {
        Worker();
        ~Worker();
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;
        const CallPool* pool = nullptr;
        std::condition_variable wake;
        bool woken = false;
        int event = -1;
        bool wanted = false;
    };
    void work();
    static thread_local Worker* current_;  // of the thread running work()
    // Calls a lingering worker back, or all of them (under the mutex).
    static void call_back(Worker& w);
    void call_back_lingering();
    std::size_t queue_limit_;
    mutable std::mutex mutex_;
    std::vector<Worker*> idle_;       // the most recently idle last
    std::vector<Worker*> lingering_;  // the most recently lingering last
    struct Entry {
        std::shared_ptr<PendingCall> call;
        std::function<void()> job;
    };
    std::deque<Entry> queue_;
    bool stopping_ = false;
    bool lingering_ended_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmor::server
