#pragma once
// A producer on a thread of its own feeding a consumer through a short queue: the downloads
// fetch the next block while the current one is written. At most `depth` items wait, so memory
// stays flat whatever the length of the road.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmor::sync {

template <class Item>
class Pipeline {
  public:
    // push(item) blocks while the queue is full; it returns false once the consumer has gone,
    // and the producer should then return.
    using Push = std::function<bool(Item)>;

    Pipeline(std::function<void(const Push&)> producer, std::size_t depth = 1) : depth_(depth) {
        thread_ = std::thread([this, producer = std::move(producer)] {
            producer([this](Item item) { return push(std::move(item)); });
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        });
    }
    ~Pipeline() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The next item; nullopt once the producer has returned and the queue is empty.
    std::optional<Item> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            return std::nullopt;
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return item;
    }

  private:
    bool push(Item item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < depth_ || stopped_; });
        if (stopped_) {
            return false;
        }
        queue_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool done_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace velmor::sync
