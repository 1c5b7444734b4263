#pragma once
// Byte-by-byte builder of ZIP archives (and self-extractors) for the reader tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

// A ZIP64 extra field (id 1) with the given 64-bit values in order.
inline std::string zip64_extra(std::initializer_list<std::uint64_t> values) {
  ByteVec field;
  put16(field, 1);
  put16(field, values.size() * 8);
  for (std::uint64_t v : values) put64(field, v);
  return std::string(field.begin(), field.end());
}

// One central-directory record as the builder writes it.
struct CentralRecord {
  std::string name{};
  std::uint16_t method = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::uint32_t local_offset = 0;
  std::string extra{};
  std::string comment{};
};

// Builds ZIP bytes: local entries first, then the central directory and the end records.
// Offsets recorded in the directory are relative to the start of the ZIP itself, so a prefix
// added in front (a self-extractor stub) is exactly what the reader has to shift by.
class ZipBuilder {
 public:
  explicit ZipBuilder(std::string_view prefix = {}) {
    put_text(bytes_, prefix);
    zip_start_ = bytes_.size();
  }

  // A local header plus data; returns its offset relative to the ZIP start.
  std::uint32_t add(std::string_view name, std::string_view data, std::uint16_t method = 0) {
    const auto offset = static_cast<std::uint32_t>(bytes_.size() - zip_start_);
    put32(bytes_, 0x04034B50);
    put16(bytes_, 20);
    put16(bytes_, 0);
    put16(bytes_, method);
    put32(bytes_, 0);
    put32(bytes_, 0);
    put32(bytes_, data.size());
    put32(bytes_, data.size());
    put16(bytes_, name.size());
    put16(bytes_, 0);
    put_text(bytes_, name);
    put_text(bytes_, data);
    records_.push_back(CentralRecord{std::string(name),
                                     method,
                                     static_cast<std::uint32_t>(data.size()),
                                     static_cast<std::uint32_t>(data.size()),
                                     offset,
                                     {},
                                     {}});
    return offset;
  }

  // A directory record with no local entry behind it (any offset, any fields).
  void add_record(CentralRecord record) { records_.push_back(std::move(record)); }
  std::vector<CentralRecord>& records() { return records_; }
  // Raw bytes placed between the local entries and the central directory.
  void add_gap(std::string_view raw) { put_text(bytes_, raw); }

  struct Finish {
    std::int64_t count = -1;  // entry total written in the end record; -1: the real count
    std::string comment{};    // archive comment after the end record
    bool zip64 = false;       // write a ZIP64 record and locator, and FFFF/FFFFFFFF markers
    std::int64_t locator_target = -1;  // ZIP64 record offset the locator names; -1: the real one
    std::string after_directory{};  // raw bytes between the central directory and the end records
  };

  ByteVec finish(const Finish& f) {
    ByteVec out = bytes_;
    const std::uint64_t cd_offset = out.size() - zip_start_;
    for (const CentralRecord& r : records_) {
      put32(out, 0x02014B50);
      put16(out, 20);
      put16(out, 20);
      put16(out, 0);
      put16(out, r.method);
      put32(out, 0);
      put32(out, 0);
      put32(out, r.compressed);
      put32(out, r.uncompressed);
      put16(out, r.name.size());
      put16(out, r.extra.size());
      put16(out, r.comment.size());
      put16(out, 0);
      put16(out, 0);
      put32(out, 0);
      put32(out, r.local_offset);
      put_text(out, r.name);
      put_text(out, r.extra);
      put_text(out, r.comment);
    }
    const std::uint64_t cd_size = out.size() - zip_start_ - cd_offset;
    put_text(out, f.after_directory);
    const std::uint64_t count = f.count < 0 ? records_.size() : static_cast<std::uint64_t>(f.count);
    if (f.zip64) {
      const std::uint64_t record_at = out.size();
      put32(out, 0x06064B50);
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, count);
      put64(out, count);
      put64(out, cd_size);
      put64(out, cd_offset);
      put32(out, 0x07064B50);
      put32(out, 0);
      put64(out, f.locator_target < 0 ? record_at : static_cast<std::uint64_t>(f.locator_target));
      put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, f.zip64 ? 0xFFFF : count);
    put16(out, f.zip64 ? 0xFFFF : count);
    put32(out, f.zip64 ? 0xFFFFFFFF : cd_size);
    put32(out, f.zip64 ? 0xFFFFFFFF : cd_offset);
    put16(out, f.comment.size());
    put_text(out, f.comment);
    return out;
  }
  ByteVec finish() { return finish(Finish{}); }

 private:
  ByteVec bytes_;
  std::size_t zip_start_ = 0;
  std::vector<CentralRecord> records_;
};

}  // namespace morvale::testing
