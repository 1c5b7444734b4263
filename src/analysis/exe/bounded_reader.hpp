#pragma once
// The one way format parsers touch input bytes: every read checks offset and length against the
// buffer first and answers std::nullopt instead of reading outside it. Offsets are 64-bit so that
// a 32-bit field plus a 32-bit field can never wrap; sums and products of file values go through
// checked_add / checked_mul.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace morvale {

// a + b, or nothing when the sum does not fit in 64 bits.
constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (a > UINT64_MAX - b) return std::nullopt;
  return a + b;
}

// a × b, or nothing when the product does not fit in 64 bits.
constexpr std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
  return a * b;
}

class BoundedReader {
 public:
  constexpr BoundedReader() = default;
  constexpr explicit BoundedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  constexpr std::uint64_t size() const { return bytes_.size(); }
  constexpr std::span<const std::uint8_t> bytes() const { return bytes_; }

  // True when the len bytes starting at offset lie wholly inside the buffer.
  constexpr bool fits(std::uint64_t offset, std::uint64_t len) const {
    return offset <= size() && len <= size() - offset;
  }

  // The len bytes at offset, or nothing when they do not fit.
  constexpr std::optional<std::span<const std::uint8_t>> subspan(std::uint64_t offset, std::uint64_t len) const {
    if (!fits(offset, len)) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
  }
  constexpr std::optional<BoundedReader> sub_reader(std::uint64_t offset, std::uint64_t len) const {
    const auto span = subspan(offset, len);
    if (!span) return std::nullopt;
    return BoundedReader(*span);
  }

  constexpr std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!fits(offset, 1)) return std::nullopt;
    return bytes_[static_cast<std::size_t>(offset)];
  }
  constexpr std::optional<std::uint16_t> u16le(std::uint64_t offset) const {
    return unsigned_at<std::uint16_t, 2, false>(offset);
  }
  constexpr std::optional<std::uint32_t> u32le(std::uint64_t offset) const {
    return unsigned_at<std::uint32_t, 4, false>(offset);
  }
  constexpr std::optional<std::uint64_t> u64le(std::uint64_t offset) const {
    return unsigned_at<std::uint64_t, 8, false>(offset);
  }
  constexpr std::optional<std::uint16_t> u16be(std::uint64_t offset) const {
    return unsigned_at<std::uint16_t, 2, true>(offset);
  }
  constexpr std::optional<std::uint32_t> u32be(std::uint64_t offset) const {
    return unsigned_at<std::uint32_t, 4, true>(offset);
  }
  constexpr std::optional<std::uint64_t> u64be(std::uint64_t offset) const {
    return unsigned_at<std::uint64_t, 8, true>(offset);
  }
  // Little- or big-endian by a flag, for formats whose byte order is read from the file.
  constexpr std::optional<std::uint16_t> u16(std::uint64_t offset, bool big_endian) const {
    return big_endian ? u16be(offset) : u16le(offset);
  }
  constexpr std::optional<std::uint32_t> u32(std::uint64_t offset, bool big_endian) const {
    return big_endian ? u32be(offset) : u32le(offset);
  }
  constexpr std::optional<std::uint64_t> u64(std::uint64_t offset, bool big_endian) const {
    return big_endian ? u64be(offset) : u64le(offset);
  }

  // The bytes from offset up to (not including) the first terminator byte, looking at no more
  // than max_len bytes; nothing when no terminator lies inside the buffer within that limit.
  std::optional<std::string_view> terminated_string(std::uint64_t offset, std::uint64_t max_len,
                                                    std::uint8_t terminator = 0) const {
    if (offset >= size()) return std::nullopt;
    const std::uint64_t room = size() - offset;
    const std::uint64_t look = room < max_len ? room : max_len;
    const auto* start = bytes_.data() + offset;
    const void* hit = std::memchr(start, terminator, static_cast<std::size_t>(look));
    if (hit == nullptr) return std::nullopt;
    const auto len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - start);
    return std::string_view(reinterpret_cast<const char*>(start), len);
  }

  // True when the bytes at offset equal expected.
  constexpr bool matches(std::uint64_t offset, std::span<const std::uint8_t> expected) const {
    const auto span = subspan(offset, expected.size());
    if (!span) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if ((*span)[i] != expected[i]) return false;
    }
    return true;
  }

 private:
  template <typename T, int Width, bool BigEndian>
  constexpr std::optional<T> unsigned_at(std::uint64_t offset) const {
    if (!fits(offset, Width)) return std::nullopt;
    const auto at = static_cast<std::size_t>(offset);
    T value = 0;
    for (int i = 0; i < Width; ++i) {
      const int index = BigEndian ? i : Width - 1 - i;
      value = static_cast<T>((value << 8) | bytes_[at + static_cast<std::size_t>(index)]);
    }
    return value;
  }

  std::span<const std::uint8_t> bytes_;
};

}  // namespace morvale
