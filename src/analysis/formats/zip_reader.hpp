#pragma once
// Bounded little-endian reads for the archive and ZIP readers. Every read checks its range with
// overflow-safe arithmetic and answers std::nullopt instead of touching bytes outside the buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvale::zipio {

using Bytes = std::span<const std::uint8_t>;

// a + b, or nothing when the sum does not fit in 64 bits.
constexpr std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (a > UINT64_MAX - b) return std::nullopt;
  return a + b;
}

class BoundedReader {
 public:
  explicit constexpr BoundedReader(Bytes bytes) : bytes_(bytes) {}

  constexpr std::uint64_t size() const { return bytes_.size(); }

  // True when [offset, offset + length) lies inside the buffer.
  constexpr bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }

  constexpr std::optional<Bytes> slice(std::uint64_t offset, std::uint64_t length) const {
    if (!contains(offset, length)) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

  // True when the bytes at offset equal text exactly (false when they would run past the end).
  constexpr bool matches(std::uint64_t offset, std::string_view text) const {
    if (!contains(offset, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (bytes_[static_cast<std::size_t>(offset) + i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }

  constexpr std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    const auto v = little_endian(offset, 2);
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
  }
  constexpr std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    const auto v = little_endian(offset, 4);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  }
  constexpr std::optional<std::uint64_t> u64(std::uint64_t offset) const { return little_endian(offset, 8); }

 private:
  constexpr std::optional<std::uint64_t> little_endian(std::uint64_t offset, unsigned width) const {
    if (!contains(offset, width)) return std::nullopt;
    std::uint64_t v = 0;
    for (unsigned i = width; i-- > 0;) v = (v << 8) | bytes_[static_cast<std::size_t>(offset) + i];
    return v;
  }

  Bytes bytes_;
};

// True when bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
constexpr bool is_well_formed_utf8(Bytes bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Plain ASCII, the common case, eight bytes at a time.
    if (n - i >= 8) {
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < 8; ++k) word |= std::uint64_t{bytes[i + k]} << (8 * k);
      if ((word & 0x8080'8080'8080'8080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (len > n - i) return false;
    if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

inline std::string_view as_chars(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace morvale::zipio
