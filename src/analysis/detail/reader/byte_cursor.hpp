#pragma once
// Helpers built on BoundedReader for string tables and byte streams: an index of zero bytes that
// finds many terminators in one table cheaply, and a cursor for sequential variable-length reads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "detail/reader/bounded_reader.hpp"

namespace morvale::analysis {

// Finds string terminators in a table without scanning it again for each string (a file may
// point any number of names at one long run of bytes). It keeps, per block of BLOCK bytes, the
// position of the first zero byte at or after the block's start: a lookup scans at most the rest
// of one block, and the index costs one word per block.
class NulIndex {
 public:
  explicit NulIndex(const BoundedReader& reader) : reader_(reader) {
    const std::uint64_t n = reader.size();
    const std::uint64_t blocks = (n + BLOCK - 1) / BLOCK;
    first_from_block_.assign(static_cast<std::size_t>(blocks), NONE);
    std::uint64_t next = NONE;
    for (std::uint64_t b = blocks; b-- > 0;) {
      const std::uint64_t start = b * BLOCK;
      const auto in_block = find_in(start, std::min(n, start + BLOCK));
      if (in_block) next = *in_block;
      first_from_block_[static_cast<std::size_t>(b)] = next;
    }
  }

  // The string at offset up to its terminator, when the terminator lies within the max_length
  // bytes from offset (as BoundedReader::terminated_string).
  std::optional<std::string_view> c_string(std::uint64_t offset, std::uint64_t max_length) const {
    const std::uint64_t n = reader_.size();
    if (offset >= n) return std::nullopt;
    const std::uint64_t block = offset / BLOCK;
    std::optional<std::uint64_t> end = find_in(offset, std::min(n, (block + 1) * BLOCK));
    if (!end && block + 1 < first_from_block_.size()) {
      const std::uint64_t later = first_from_block_[static_cast<std::size_t>(block + 1)];
      if (later != NONE) end = later;
    }
    if (!end || *end - offset >= max_length) return std::nullopt;
    return reader_.chars(offset, *end - offset);
  }

 private:
  static constexpr std::uint64_t BLOCK = 256;
  static constexpr std::uint64_t NONE = ~std::uint64_t{0};

  std::optional<std::uint64_t> find_in(std::uint64_t from, std::uint64_t to) const {
    const std::uint8_t* base = reader_.bytes().data();
    const void* hit = std::memchr(base + from, 0, static_cast<std::size_t>(to - from));
    if (hit == nullptr) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base);
  }

  BoundedReader reader_;
  std::vector<std::uint64_t> first_from_block_;
};

// Sequential reads over a BoundedReader: the variable-length encodings of the dyld streams.
class ByteCursor {
 public:
  ByteCursor(const BoundedReader& reader, std::uint64_t position)
      : reader_(reader), pos_(position) {}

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
    const auto s = reader_.terminated_string(pos_, reader_.size());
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
  BoundedReader reader_;
  std::uint64_t pos_ = 0;
};

}  // namespace morvale::analysis