/*
 * Builds test images as byte vectors. ByteWriter appends fixed-width integers, text and padding,
 * and can later patch earlier offsets, so a builder can reserve a header and fill it once the
 * offsets behind it are known. The free functions write little-endian values straight into a
 * ByteVec, at an offset or at its end, and add helpers for strings, zero-terminated names,
 * unsigned LEB128 and rounding up. A write past the current end grows the vector with zero bytes.
 */
#pragma once
// The one byte writer the test builders share: appends and patches integers in either byte
// order, plus the little helpers every format's builder needs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvale::testing {

using ByteVec = std::vector<std::uint8_t>;

// Appends and patches integers in a chosen byte order; a patch past the end grows the bytes.
class ByteWriter {
 public:
  // The byte order is set once here and applies to every later put and patch.
  explicit ByteWriter(bool big_endian = false) : big_(big_endian) {}
  // Returns a reference to the internal vector: callers may edit or return it, and later writes
  // change what it sees.
  ByteVec& bytes() { return b_; }
  std::uint64_t size() const { return b_.size(); }

  // Grows by width zero bytes, then patches the value into that room, so appending and patching
  // share one encoding.
  void put(std::uint64_t v, unsigned width) { patch(grow(width), v, width); }
  void u8(std::uint64_t v) { put(v, 1); }
  void u16(std::uint64_t v) { put(v, 2); }
  void u32(std::uint64_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  // wide picks 8 bytes and narrow 4, for fields whose width follows the ELF class.
  void word(std::uint64_t v, bool wide) { put(v, wide ? 8 : 4); }
  void raw(std::span<const std::uint8_t> data) { b_.insert(b_.end(), data.begin(), data.end()); }
  // Adds no terminator.
  void text(std::string_view s) { b_.insert(b_.end(), s.begin(), s.end()); }
  // A name in a fixed-width, zero-padded field.
  void fixed(std::string_view s, std::size_t width) {
    // Names longer than width are cut to width; shorter ones are zero-filled.
    for (std::size_t i = 0; i < width; ++i)
      b_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  void zeros(std::size_t n) { b_.insert(b_.end(), n, 0); }
  // Never shrinks: at or past n nothing changes.
  void pad_to(std::uint64_t n) {
    if (b_.size() < n) b_.resize(n, 0);
  }
  // Rounds the size up to a multiple of a: size 13 with a 8 pads to 16. a must be nonzero.
  void align(std::uint64_t a) { pad_to((size() + a - 1) / a * a); }
  void patch(std::uint64_t at, std::uint64_t v, unsigned width) {
    // Grows to at + width first, so patching beyond the end works like an append with a zero gap.
    if (b_.size() < at + width) b_.resize(at + width, 0);
    for (unsigned i = 0; i < width; ++i) {
      // Byte i takes bits shift..shift+7 of v: 0x1234 at width 2 gives 34 12 little-endian and 12
      // 34 big-endian; bits above width*8 are dropped.
      const unsigned shift = 8 * (big_ ? width - 1 - i : i);
      b_[at + i] = static_cast<std::uint8_t>(v >> shift);
    }
  }
  // Overwrites data starting at at, growing as needed; unlike raw it does not append at the end.
  void place(std::uint64_t at, std::span<const std::uint8_t> data) {
    if (b_.size() < at + data.size()) b_.resize(at + data.size(), 0);
    for (std::size_t i = 0; i < data.size(); ++i) b_[at + i] = data[i];
  }

 private:
  std::uint64_t grow(unsigned width) {
    const std::uint64_t at = b_.size();
    b_.resize(at + width, 0);
    return at;
  }
  bool big_;
  ByteVec b_;
};

// Little-endian patch (growing the bytes when needed) and read of a built image.
inline void put_le(ByteVec& b, std::uint64_t at, std::uint64_t v, unsigned width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Uses operator[] directly, so at + width must not pass b.size().
inline std::uint64_t get_le(const ByteVec& b, std::uint64_t at, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}
inline void put_u16(ByteVec& b, std::size_t at, std::uint16_t v) { put_le(b, at, v, 2); }
inline void put_u32(ByteVec& b, std::size_t at, std::uint32_t v) { put_le(b, at, v, 4); }
inline void put_u64(ByteVec& b, std::size_t at, std::uint64_t v) { put_le(b, at, v, 8); }
inline void put_bytes(ByteVec& b, std::size_t at, std::string_view s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  for (std::size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
}

// Little-endian appends, for builders that write a stream front to back.
inline void append_le(ByteVec& out, std::uint64_t v, unsigned width) {
  // Appends by patching at the current end, which put_le grows to fit.
  put_le(out, out.size(), v, width);
}
inline void put16(ByteVec& out, std::uint64_t v) { append_le(out, v, 2); }
inline void put32(ByteVec& out, std::uint64_t v) { append_le(out, v, 4); }
inline void put64(ByteVec& out, std::uint64_t v) { append_le(out, v, 8); }
inline void put_text(ByteVec& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}

inline ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }
inline void append(ByteVec& to, const ByteVec& more) {
  to.insert(to.end(), more.begin(), more.end());
}
// A zero-terminated name.
inline void append(ByteVec& to, std::string_view s) {
  to.insert(to.end(), s.begin(), s.end());
  to.push_back(0);
}

// Unsigned LEB128, low seven bits first with the top bit set on every byte but the last: 300 gives
// AC 02, and 0 gives one byte 00 because the loop body runs at least once.
inline ByteVec uleb(std::uint64_t v) {
  ByteVec out;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
  return out;
}

// Rounds v up to a multiple of a and keeps 32 bits: align_up(13, 4) is 16.
inline std::uint32_t align_up(std::uint64_t v, std::uint32_t a) {
  return static_cast<std::uint32_t>((v + a - 1) / a * a);
}

}  // namespace morvale::testing
