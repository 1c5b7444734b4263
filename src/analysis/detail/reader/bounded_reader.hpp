#pragma once
// The one way format parsers touch input bytes: every read checks offset and length against the
// buffer first and answers std::nullopt instead of reading outside it. Offsets are 64-bit so that
// a 32-bit field plus a 32-bit field can never wrap; sums and products of file values go through
// checked_add / checked_mul. A reader carries the byte order its plain u16/u32/u64/word reads use
// (little-endian unless told otherwise); the le/be reads name their order outright.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace morvale::analysis {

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

enum class ByteOrder : std::uint8_t { Little, Big };

class BoundedReader {
 public:
  constexpr BoundedReader() = default;
  constexpr explicit BoundedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  constexpr BoundedReader(std::span<const std::uint8_t> bytes, ByteOrder order)
      : bytes_(bytes), order_(order) {}

  constexpr std::uint64_t size() const { return bytes_.size(); }
  constexpr std::span<const std::uint8_t> bytes() const { return bytes_; }
  constexpr ByteOrder order() const { return order_; }

  // True when the len bytes starting at offset lie wholly inside the buffer.
  constexpr bool contains(std::uint64_t offset, std::uint64_t len) const {
    return offset <= size() && len <= size() - offset;
  }

  // The len bytes at offset, or nothing when they do not fit.
  constexpr std::optional<std::span<const std::uint8_t>> subspan(std::uint64_t offset,
                                                                 std::uint64_t len) const {
    if (!contains(offset, len)) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
  }
  // A reader over the len bytes at offset with the same byte order; its offsets restart at 0.
  constexpr std::optional<BoundedReader> sub_reader(std::uint64_t offset, std::uint64_t len) const {
    const auto span = subspan(offset, len);
    if (!span) return std::nullopt;
    return BoundedReader(*span, order_);
  }

  constexpr std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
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
  // In the reader's own byte order.
  constexpr std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    return u16(offset, big());
  }
  constexpr std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    return u32(offset, big());
  }
  constexpr std::optional<std::uint64_t> u64(std::uint64_t offset) const {
    return u64(offset, big());
  }
  // A 4- or 8-byte word in the reader's order, as the file's class dictates.
  constexpr std::optional<std::uint64_t> word(std::uint64_t offset, bool wide) const {
    if (wide) return u64(offset);
    const auto v = u32(offset);
    if (!v) return std::nullopt;
    return *v;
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

  // The len bytes at offset as characters, or nothing when they do not fit.
  std::optional<std::string_view> chars(std::uint64_t offset, std::uint64_t len) const {
    const auto span = subspan(offset, len);
    if (!span) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(span->data()), span->size());
  }

  // True when the bytes at offset equal expected (false when they would run past the end).
  constexpr bool matches(std::uint64_t offset, std::span<const std::uint8_t> expected) const {
    const auto span = subspan(offset, expected.size());
    if (!span) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if ((*span)[i] != expected[i]) return false;
    }
    return true;
  }
  constexpr bool matches(std::uint64_t offset, std::string_view text) const {
    const auto span = subspan(offset, text.size());
    if (!span) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((*span)[i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }

 private:
  constexpr bool big() const { return order_ == ByteOrder::Big; }

  template <typename T, int Width, bool BigEndian>
  constexpr std::optional<T> unsigned_at(std::uint64_t offset) const {
    if (!contains(offset, Width)) return std::nullopt;
    const auto at = static_cast<std::size_t>(offset);
    T value = 0;
    for (int i = 0; i < Width; ++i) {
      const int index = BigEndian ? i : Width - 1 - i;
      value = static_cast<T>((value << 8) | bytes_[at + static_cast<std::size_t>(index)]);
    }
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  ByteOrder order_ = ByteOrder::Little;
};

// Bytes viewed as characters, for text fields whose validity is checked elsewhere.
inline std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace morvale::analysis