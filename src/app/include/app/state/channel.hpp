#pragma once
// An unbounded multi-producer, single-consumer channel over a mutex and a deque. Sends never
// block; a send fails once the receiving end is gone. Receives never block.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvale::app {

namespace detail {
template <typename T>
struct Queue {
  std::mutex mutex;
  std::deque<T> items;
  bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::Queue<T>> queue) : queue_(std::move(queue)) {}

  // False (the message is dropped with its payload) when the receiver is gone.
  bool send(T message) const {
    if (!queue_) return false;
    std::unique_lock lock(queue_->mutex);
    if (!queue_->receiver_alive) {
      lock.unlock();
      return false;  // `message` is released here, outside the lock
    }
    queue_->items.push_back(std::move(message));
    return true;
  }
  Sender clone() const { return *this; }
  void reset() { queue_.reset(); }

 private:
  std::shared_ptr<detail::Queue<T>> queue_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::Queue<T>> queue) : queue_(std::move(queue)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      reset();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { reset(); }

  // The oldest waiting message, or nothing when none waits.
  std::optional<T> try_receive() {
    if (!queue_) return std::nullopt;
    std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    T message = std::move(queue_->items.front());
    queue_->items.pop_front();
    return message;
  }

  // Closes the channel: later sends fail, waiting messages are released.
  void reset() {
    if (!queue_) return;
    std::deque<T> waiting;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->receiver_alive = false;
      waiting.swap(queue_->items);
    }
    queue_.reset();
  }

 private:
  std::shared_ptr<detail::Queue<T>> queue_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto queue = std::make_shared<detail::Queue<T>>();
  return {Sender<T>(queue), Receiver<T>(queue)};
}

}  // namespace morvale::app