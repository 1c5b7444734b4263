#pragma once
// One value per canvas pixel (the colour plane and the scratch planes). At export size a plane
// is hundreds of megabytes: its storage comes zeroed from the system in huge pages, so a plane of
// zeroes costs nothing until it is touched, and any other starting value is written by the
// worker pool rather than by one thread.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/memory.hpp"
#include "platform/pool.hpp"

namespace morvale::render {

// Storage for planes and for scratch vectors that grow to plane size (the fill accumulator):
// large blocks come from zeroed page storage, and growing a vector leaves the new elements
// unwritten, so the one owner that resizes such a vector writes what it needs itself.
template <typename T>
struct ScratchAllocator {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  using value_type = T;

  // Below this, ordinary heap storage: page-granular storage would waste more than it saves.
  static constexpr std::size_t LARGE_BYTES = std::size_t{4} << 20;

  ScratchAllocator() = default;
  template <typename U>
  ScratchAllocator(const ScratchAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  static bool is_large(std::size_t count) { return count >= LARGE_BYTES / sizeof(T); }

  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (!is_large(count)) return static_cast<T*>(::operator new(count * sizeof(T)));
    return static_cast<T*>(platform::allocate_zeroed_pages(count * sizeof(T)));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    if (!is_large(count)) {
      ::operator delete(data);
    } else {
      platform::release_zeroed_pages(data, count * sizeof(T));
    }
  }
  // Growing without a value leaves the element unwritten; with a value it is stored as usual.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) { return true; }
};

template <typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

// Sets data[0, count) to value, in fixed chunks on the pool when the span is large.
template <typename T>
void fill_in_parallel(T* data, std::size_t count, const T& value) {
  constexpr std::size_t chunk = std::size_t{1} << 16;
  if (count < chunk * 4) {
    std::fill(data, data + count, value);
    return;
  }
  platform::pool::parallel_rows((count + chunk - 1) / chunk, [&](std::size_t c) {
    T* first = data + c * chunk;
    std::fill(first, std::min(first + chunk, data + count), value);
  });
}

template <typename T>
class Plane {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Plane() = default;
  Plane(std::size_t count, const T& value) : data_(allocate(count)), size_(count) {
    // Large storage is zero already.
    if (!Storage::is_large(count) || !is_all_zero_bytes(value))
      fill_in_parallel(data_, count, value);
  }
  Plane(const Plane& other) : data_(allocate(other.size_)), size_(other.size_) {
    std::copy(other.begin(), other.end(), data_);
  }
  Plane(Plane&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Plane& operator=(Plane other) noexcept {
    swap(other);
    return *this;
  }
  ~Plane() {
    if (data_ != nullptr) Storage().deallocate(data_, size_);
  }

  void swap(Plane& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  friend bool operator==(const Plane& a, const Plane& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  using Storage = ScratchAllocator<T>;

  static T* allocate(std::size_t count) { return count == 0 ? nullptr : Storage().allocate(count); }

  static bool is_all_zero_bytes(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace morvale::render