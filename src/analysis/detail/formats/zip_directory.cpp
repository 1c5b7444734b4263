// ZIP end record (with ZIP64), central directory and the local-header offsets of its entries.
#include <algorithm>
#include <utility>

#include "detail/reader/bounded_reader.hpp"
#include "detail/reader/utf8_check.hpp"
#include "detail/formats/zip.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

constexpr std::uint64_t END_RECORD_SIZE = 22;
// The end record plus the longest comment it can carry.
constexpr std::uint64_t END_SEARCH_SPAN = END_RECORD_SIZE + 0xFFFF;
constexpr std::uint64_t LOCATOR_SIZE = 20;
constexpr std::uint64_t ZIP_64_RECORD_SIZE = 56;
constexpr std::uint64_t CENTRAL_HEADER_SIZE = 46;
constexpr std::uint32_t NO_OFFSET_32 = 0xFFFF'FFFF;
constexpr std::uint16_t ZIP_64_EXTRA_ID = 1;

constexpr std::string_view END_SIGNATURE = "PK\x05\x06";
constexpr std::string_view LOCATOR_SIGNATURE = "PK\x06\x07";
constexpr std::string_view ZIP_64_SIGNATURE = "PK\x06\x06";
constexpr std::string_view CENTRAL_SIGNATURE = "PK\x01\x02";

struct EndRecord {
  std::uint64_t count = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t cd_offset = 0;
  std::uint64_t cd_end = 0;  // where the central directory stops
};

// The last end-record signature within the search span, scanning backwards.
std::optional<std::uint64_t> find_end_record(const BoundedReader& reader) {
  const std::uint64_t n = reader.size();
  if (n < END_RECORD_SIZE) return std::nullopt;
  const std::uint64_t lowest = n > END_SEARCH_SPAN ? n - END_SEARCH_SPAN : 0;
  for (std::uint64_t p = n - END_RECORD_SIZE + 1; p-- > lowest;) {
    if (reader.matches(p, END_SIGNATURE)) return p;
  }
  return std::nullopt;
}

// The 16/32-bit end record, replaced by the ZIP64 record where a locator points to one.
// Nothing when the locator points outside the buffer or its record is cut off.
std::optional<EndRecord> read_end_record(const BoundedReader& reader, std::uint64_t p) {
  EndRecord end;
  end.count = *reader.u16(p + 10);
  end.cd_size = *reader.u32(p + 12);
  end.cd_offset = *reader.u32(p + 16);
  end.cd_end = p;
  const bool wants_zip64 = end.count == 0xFFFF || end.cd_offset == NO_OFFSET_32;
  if (p < LOCATOR_SIZE || !wants_zip64 || !reader.matches(p - LOCATOR_SIZE, LOCATOR_SIGNATURE))
    return end;
  const std::uint64_t z = *reader.u64(p - LOCATOR_SIZE + 8);
  if (!reader.contains(z, 4)) return std::nullopt;
  if (!reader.matches(z, ZIP_64_SIGNATURE)) return end;
  if (!reader.contains(z, ZIP_64_RECORD_SIZE)) return std::nullopt;
  end.count = *reader.u64(z + 32);
  end.cd_size = *reader.u64(z + 40);
  end.cd_offset = *reader.u64(z + 48);
  // The central directory ends where the ZIP64 end record begins.
  end.cd_end = z;
  return end;
}

std::string decode_name(Bytes raw) {
  if (is_well_formed_utf8(raw)) return std::string(as_chars(raw));
  return platform::unicode::sanitise_utf8(as_chars(raw));
}

struct CentralHeader {
  std::uint16_t method = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;
  std::uint16_t comment_length = 0;
  std::uint32_t local_offset = 0;

  std::uint64_t record_size() const {
    return CENTRAL_HEADER_SIZE + name_length + std::uint64_t{extra_length} + comment_length;
  }
};

// The 64-bit local header offset from the ZIP64 extra fields; a later field overrides an
// earlier one, a field too short to hold the offset gives 0, and without one the 32-bit value
// stays.
std::uint64_t zip64_local_offset(const BoundedReader& extra, const CentralHeader& h) {
  std::uint64_t offset = h.local_offset;
  if (extra.size() < 4) return offset;
  std::uint64_t t = 0;
  do {
    const std::uint16_t id = *extra.u16(t);
    const std::uint16_t data_size = *extra.u16(t + 2);
    if (id == ZIP_64_EXTRA_ID) {
      std::uint64_t at = t + 4;
      if (h.uncompressed == NO_OFFSET_32) at += 8;
      if (h.compressed == NO_OFFSET_32) at += 8;
      offset = extra.u64(at).value_or(0);
    }
    t += 4 + std::uint64_t{data_size};
  } while (extra.contains(t, 4));
  return offset;
}

enum class EntryStep { Read, EndOfList, Broken };

// Reads the central header at q into entry; advances q past it.
EntryStep read_central_entry(const BoundedReader& reader, std::uint64_t prefix, std::uint64_t& q,
                             ZipEntry& entry) {
  if (!reader.contains(q, 4)) return EntryStep::Broken;
  if (!reader.matches(q, CENTRAL_SIGNATURE)) return EntryStep::EndOfList;
  if (!reader.contains(q, CENTRAL_HEADER_SIZE)) return EntryStep::Broken;
  CentralHeader h;
  h.method = *reader.u16(q + 10);
  h.compressed = *reader.u32(q + 20);
  h.uncompressed = *reader.u32(q + 24);
  h.name_length = *reader.u16(q + 28);
  h.extra_length = *reader.u16(q + 30);
  h.comment_length = *reader.u16(q + 32);
  h.local_offset = *reader.u32(q + 42);
  const auto name = reader.subspan(q + CENTRAL_HEADER_SIZE, h.name_length);
  if (!name) return EntryStep::Broken;
  std::uint64_t local = h.local_offset;
  if (h.local_offset == NO_OFFSET_32) {
    const auto extra = reader.subspan(q + CENTRAL_HEADER_SIZE + h.name_length, h.extra_length);
    if (!extra) return EntryStep::Broken;
    local = zip64_local_offset(BoundedReader(*extra), h);
  }
  entry.name = decode_name(*name);
  // An offset past 64 bits lies outside the buffer whichever way it is cut; keep it there.
  entry.offset = checked_add(prefix, local).value_or(UINT64_MAX);
  entry.method = h.method;
  q += h.record_size();
  return EntryStep::Read;
}

void sort_by_offset(std::vector<ZipEntry>& entries) {
  const auto by_offset = [](const ZipEntry& a, const ZipEntry& b) { return a.offset < b.offset; };
  if (std::is_sorted(entries.begin(), entries.end(), by_offset)) return;
  // Sort small keys, then move each entry once; ties keep central-directory order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    keys.emplace_back(entries[i].offset, static_cast<std::uint32_t>(i));
  std::sort(keys.begin(), keys.end());
  std::vector<ZipEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  entries = std::move(sorted);
}

}  // namespace

std::optional<ZipDirectory> read_zip_directory(Bytes bytes, const platform::StopRequest& stop) {
  const BoundedReader reader(bytes);
  const auto p = find_end_record(reader);
  if (!p) return std::nullopt;
  const auto end = read_end_record(reader, *p);
  if (!end) return std::nullopt;
  if (end->cd_end < end->cd_size || end->count == 0) return std::nullopt;
  ZipDirectory dir;
  dir.cd_start = end->cd_end - end->cd_size;
  // Bytes in front of the archive (a self-extracting stub) shift every recorded offset.
  const std::uint64_t prefix = dir.cd_start - std::min(end->cd_offset, dir.cd_start);
  const std::uint64_t wanted = std::min(end->count, MAX_ZIP_ENTRIES);
  dir.entries.reserve(std::min(wanted, (reader.size() - dir.cd_start) / CENTRAL_HEADER_SIZE + 1));
  std::uint64_t q = dir.cd_start;
  ZipEntry entry;
  while (dir.entries.size() < wanted) {
    check_stop(stop, dir.entries.size());
    const EntryStep step = read_central_entry(reader, prefix, q, entry);
    if (step == EntryStep::Broken) return std::nullopt;
    if (step == EntryStep::EndOfList) break;
    dir.entries.push_back(std::move(entry));
  }
  if (dir.entries.empty()) return std::nullopt;
  sort_by_offset(dir.entries);
  return dir;
}

}  // namespace morvale::analysis