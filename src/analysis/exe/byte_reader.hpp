#pragma once
// Bounded access to a byte buffer for the executable-format parsers. Every read names an
// absolute offset, checks it against the buffer and returns nothing when any byte of it lies
// outside; offset arithmetic is checked, so a file's lengths and offsets can never wrap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morvale::exe {

inline std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

enum class ByteOrder : std::uint8_t { Little, Big };

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

  std::uint64_t size() const { return bytes_.size(); }
  ByteOrder order() const { return order_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // True when [offset, offset + length) lies wholly inside the buffer.
  bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }

  std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!contains(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    const auto v = unsigned_at(offset, 2);
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    const auto v = unsigned_at(offset, 4);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  }
  std::optional<std::uint64_t> u64(std::uint64_t offset) const { return unsigned_at(offset, 8); }
  // A 4- or 8-byte word, as the file's class dictates.
  std::optional<std::uint64_t> word(std::uint64_t offset, bool wide) const {
    return unsigned_at(offset, wide ? 8 : 4);
  }

  // The bytes of [offset, offset + length), or nothing when any of them lies outside.
  std::optional<std::span<const std::uint8_t>> span(std::uint64_t offset, std::uint64_t length) const {
    if (!contains(offset, length)) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  // A reader over [offset, offset + length) with the same byte order; offsets restart at 0.
  std::optional<ByteReader> sub(std::uint64_t offset, std::uint64_t length) const {
    const auto s = span(offset, length);
    if (!s) return std::nullopt;
    return ByteReader(*s, order_);
  }

  // The bytes from offset up to (not including) the first zero byte, looking at no more than
  // max_length bytes and never past the buffer's end; nothing when no terminator was seen.
  std::optional<std::string_view> c_string(std::uint64_t offset, std::uint64_t max_length) const {
    if (offset >= size()) return std::nullopt;
    const std::uint64_t room = size() - offset;
    const std::uint64_t limit = max_length < room ? max_length : room;
    for (std::uint64_t i = 0; i < limit; ++i) {
      if (bytes_[offset + i] == 0) return as_chars(offset, i);
    }
    return std::nullopt;
  }

  // The bytes of [offset, offset + length) as characters.
  std::optional<std::string_view> chars(std::uint64_t offset, std::uint64_t length) const {
    if (!contains(offset, length)) return std::nullopt;
    return as_chars(offset, length);
  }

 private:
  std::optional<std::uint64_t> unsigned_at(std::uint64_t offset, unsigned width) const {
    if (!contains(offset, width)) return std::nullopt;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned idx = order_ == ByteOrder::Big ? i : width - 1 - i;
      v = (v << 8) | bytes_[offset + idx];
    }
    return v;
  }
  std::string_view as_chars(std::uint64_t offset, std::uint64_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + offset, static_cast<std::size_t>(length)};
  }

  std::span<const std::uint8_t> bytes_{};
  ByteOrder order_ = ByteOrder::Little;
};

// Finds string terminators in a table without scanning it again for each string (a file may
// point any number of names at one long run of bytes). It keeps, per block of kBlock bytes, the
// position of the first zero byte at or after the block's start: a lookup scans at most the rest
// of one block, and the index costs one word per block.
class NulIndex {
 public:
  explicit NulIndex(const ByteReader& reader) : reader_(reader) {
    const std::uint64_t n = reader.size();
    const std::uint64_t blocks = (n + kBlock - 1) / kBlock;
    first_from_block_.assign(static_cast<std::size_t>(blocks), kNone);
    std::uint64_t next = kNone;
    for (std::uint64_t b = blocks; b-- > 0;) {
      const std::uint64_t start = b * kBlock;
      const auto in_block = find_in(start, std::min(n, start + kBlock));
      if (in_block) next = *in_block;
      first_from_block_[static_cast<std::size_t>(b)] = next;
    }
  }

  // The string at offset up to its terminator, when the terminator lies within the max_length
  // bytes from offset (as ByteReader::c_string).
  std::optional<std::string_view> c_string(std::uint64_t offset, std::uint64_t max_length) const {
    const std::uint64_t n = reader_.size();
    if (offset >= n) return std::nullopt;
    const std::uint64_t block = offset / kBlock;
    std::optional<std::uint64_t> end = find_in(offset, std::min(n, (block + 1) * kBlock));
    if (!end && block + 1 < first_from_block_.size()) {
      const std::uint64_t later = first_from_block_[static_cast<std::size_t>(block + 1)];
      if (later != kNone) end = later;
    }
    if (!end || *end - offset >= max_length) return std::nullopt;
    return reader_.chars(offset, *end - offset);
  }

 private:
  static constexpr std::uint64_t kBlock = 256;
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  std::optional<std::uint64_t> find_in(std::uint64_t from, std::uint64_t to) const {
    const std::uint8_t* base = reader_.bytes().data();
    const void* hit = std::memchr(base + from, 0, static_cast<std::size_t>(to - from));
    if (hit == nullptr) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base);
  }

  ByteReader reader_;
  std::vector<std::uint64_t> first_from_block_;
};

// Sequential reads over a ByteReader: the variable-length encodings of the dyld streams.
class ByteCursor {
 public:
  ByteCursor(const ByteReader& reader, std::uint64_t position) : reader_(reader), pos_(position) {}

  std::uint64_t position() const { return pos_; }
  bool at_end() const { return pos_ >= reader_.size(); }

  std::optional<std::uint8_t> u8() {
    const auto v = reader_.u8(pos_);
    if (v) ++pos_;
    return v;
  }
  // Unsigned LEB128 of at most ten bytes; nothing when cut off or when its value needs more
  // than 64 bits.
  std::optional<std::uint64_t> uleb() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      const auto b = u8();
      if (!b) return std::nullopt;
      const std::uint64_t low = *b & 0x7Fu;
      if (shift == 63 && low > 1) return std::nullopt;
      value |= low << shift;
      if ((*b & 0x80u) == 0) return value;
    }
    return std::nullopt;
  }
  // Signed LEB128 of at most ten bytes; the value is only skipped by the callers.
  std::optional<std::int64_t> sleb() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      const auto b = u8();
      if (!b) return std::nullopt;
      value |= static_cast<std::uint64_t>(*b & 0x7Fu) << shift;
      if ((*b & 0x80u) == 0) {
        if (shift + 7 < 64 && (*b & 0x40u) != 0) value |= ~std::uint64_t{0} << (shift + 7);
        return static_cast<std::int64_t>(value);
      }
    }
    return std::nullopt;
  }
  // A zero-terminated string; the cursor moves past its terminator.
  std::optional<std::string_view> c_string() {
    const auto s = reader_.c_string(pos_, reader_.size());
    if (s) pos_ += s->size() + 1;
    return s;
  }
  bool skip(std::uint64_t length) {
    const auto next = checked_add(pos_, length);
    if (!next || *next > reader_.size()) return false;
    pos_ = *next;
    return true;
  }

 private:
  ByteReader reader_;
  std::uint64_t pos_ = 0;
};

}  // namespace morvale::exe
