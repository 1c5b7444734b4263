#pragma once
// Byte buffers of export size. On Linux large storage is backed by huge pages where the system
// allows it: faulting in 90 MB as 4 KiB pages costs far more than converting the pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/memory.hpp"

namespace morvale::render {

namespace detail {

inline constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace detail

// Reserves room for `capacity` bytes in `bytes`, asking for huge pages for the new storage.
inline void reserve_large_buffer(std::vector<std::uint8_t>& bytes, std::size_t capacity) {
  if (capacity <= bytes.capacity()) return;
  bytes.reserve(capacity);
  // Pages already written are resident; advise only the untouched rest.
  platform::advise_huge_pages(bytes.data() + bytes.size(), capacity - bytes.size());
}

// A fixed-size owning byte array whose storage is not initialised when it is made: its producer
// writes every byte (in parallel), so a zero fill first would only add a serial pass over it.
// Large buffers start on a huge-page boundary so that every page of them can be a huge one.
class LargeBuffer {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  LargeBuffer() = default;
  // `size` bytes with unspecified contents.
  static LargeBuffer uninitialised(std::size_t size) { return LargeBuffer(size); }
  // A copy of `bytes` (implicit, so a byte vector can stand where an image's bytes are wanted).
  LargeBuffer(const std::vector<std::uint8_t>& bytes) : LargeBuffer(bytes.size()) {  // NOLINT
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  LargeBuffer(const LargeBuffer& other) : LargeBuffer(other.size_) {
    std::copy(other.begin(), other.end(), data_);
  }
  LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeBuffer& operator=(LargeBuffer other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBuffer() { release(); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }

  friend bool operator==(const LargeBuffer& a, const LargeBuffer& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Below this, ordinary allocation: huge-page alignment would waste more than it saves.
  static constexpr std::size_t LARGE = std::size_t{4} << 20;

  explicit LargeBuffer(std::size_t size) : size_(size) {
    if (size == 0) return;
    if (size < LARGE) {
      data_ = static_cast<std::uint8_t*>(::operator new(size));
      return;
    }
    data_ = static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{detail::HUGE_PAGE}));
    platform::advise_huge_pages(data_, size);
  }

  void release() {
    if (data_ == nullptr) return;
    if (size_ < LARGE) {
      ::operator delete(data_);
    } else {
      ::operator delete (data_, std::align_val_t{detail::HUGE_PAGE});
    }
    data_ = nullptr;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace morvale::render