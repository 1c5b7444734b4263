#pragma once
// Storage of export size: the canvas planes, the scratch lists that grow to plane size and the
// 8-bit images. At export size such a buffer is hundreds of megabytes, so large storage comes
// zeroed from the system, on a huge-page boundary and with huge pages asked for: untouched pages
// cost nothing, and each page is faulted in by the thread that first writes it. Making or
// growing a buffer without a value writes nothing (its one owner writes what it needs); a
// starting value is written by the worker pool, and not at all when it is zero and the storage
// came zeroed. An uninitialised buffer (an 8-bit image, whose producer writes every byte) takes
// its large storage from the heap instead, on the same boundary and with the same advice: heap
// storage goes back to the allocator when the image is freed, which keeps it for the next one,
// and the allocator's own threshold for giving large blocks to the system rises with it, so the
// painting's other large vectors are reused rather than faulted in again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/memory.hpp"
#include "platform/pool.hpp"

namespace morvale::render {

template <typename T>
class LargeBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // Below this, ordinary heap storage: page-granular storage would waste more than it saves.
  static constexpr std::size_t LARGE_BYTES = std::size_t{4} << 20;

  LargeBuffer() = default;
  // `count` copies of `value`.
  LargeBuffer(std::size_t count, const T& value) : LargeBuffer(Unwritten{}, count, count) {
    // Large storage is zero already.
    if (!is_large(count) || !is_all_zero_bytes(value)) fill(value);
  }
  // `count` elements with unspecified contents, for a producer that writes every one itself.
  static LargeBuffer uninitialised(std::size_t count) {
    return LargeBuffer(Unwritten{}, count, count, Storage::Heap);
  }
  LargeBuffer(std::initializer_list<T> values)
      : LargeBuffer(Unwritten{}, values.size(), values.size()) {
    std::copy(values.begin(), values.end(), data_);
  }
  // A copy of `values` (implicit, so a vector can stand where an image's bytes are wanted).
  LargeBuffer(const std::vector<T>& values)  // NOLINT(google-explicit-constructor)
      : LargeBuffer(Unwritten{}, values.size(), values.size()) {
    std::copy(values.begin(), values.end(), data_);
  }
  LargeBuffer(const LargeBuffer& other) : LargeBuffer(Unwritten{}, other.size_, other.size_) {
    std::copy(other.begin(), other.end(), data_);
  }
  LargeBuffer(LargeBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        storage_(std::exchange(other.storage_, Storage::Pages)) {}
  LargeBuffer& operator=(LargeBuffer other) noexcept {
    swap(other);
    return *this;
  }
  ~LargeBuffer() { release(data_, capacity_, storage_); }

  void swap(LargeBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(storage_, other.storage_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // `count` elements; the first min(count, size()) keep their values, the others are left
  // unwritten. Within the capacity nothing is allocated; beyond it the storage at least doubles,
  // as a vector's does.
  void resize(std::size_t count) {
    if (count > capacity_) {
      LargeBuffer grown(Unwritten{}, count, std::max(count, 2 * size_));
      std::copy(begin(), end(), grown.data_);
      swap(grown);
    }
    size_ = count;
  }

  // Sets every element to `value`, in fixed chunks on the pool when there are many.
  void fill(const T& value) {
    constexpr std::size_t chunk = std::size_t{1} << 16;
    if (size_ < chunk * 4) {
      std::fill(begin(), end(), value);
      return;
    }
    platform::pool::parallel_rows((size_ + chunk - 1) / chunk, [&](std::size_t c) {
      T* first = data_ + c * chunk;
      std::fill(first, std::min(first + chunk, end()), value);
    });
  }

  friend bool operator==(const LargeBuffer& a, const LargeBuffer& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Unwritten {};
  // Where large storage comes from: zeroed pages from the system, or the heap (not zeroed).
  enum class Storage : std::uint8_t { Pages, Heap };
  // Room for `capacity` elements of which the first `size` count, none of them written.
  LargeBuffer(Unwritten, std::size_t size, std::size_t capacity, Storage storage = Storage::Pages)
      : data_(allocate(capacity, storage)), size_(size), capacity_(capacity), storage_(storage) {}

  static bool is_large(std::size_t count) { return count >= LARGE_BYTES / sizeof(T); }

  static constexpr std::align_val_t HUGE_PAGE{std::size_t{2} << 20};

  static T* allocate(std::size_t count, Storage storage) {
    if (count == 0) return nullptr;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (!is_large(count)) return static_cast<T*>(::operator new(count * sizeof(T)));
    if (storage == Storage::Pages) {
      return static_cast<T*>(platform::allocate_zeroed_pages(count * sizeof(T)));
    }
    T* data = static_cast<T*>(::operator new(count * sizeof(T), HUGE_PAGE));
    platform::advise_huge_pages(data, count * sizeof(T));
    return data;
  }

  static void release(T* data, std::size_t count, Storage storage) noexcept {
    if (data == nullptr) return;
    if (!is_large(count)) {
      ::operator delete(data);
    } else if (storage == Storage::Pages) {
      platform::release_zeroed_pages(data, count * sizeof(T));
    } else {
      ::operator delete(data, HUGE_PAGE);
    }
  }

  static bool is_all_zero_bytes(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  Storage storage_ = Storage::Pages;
};

}  // namespace morvale::render