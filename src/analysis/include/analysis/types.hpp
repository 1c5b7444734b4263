/*
 * Plain records passed from format recognition to the rest of the program: a StructureInfo carries
 * RegionSpans, and a Region holds a span's name, offset, size and kind plus four measured ratios.
 * StructureInfo's labels, libraries, offsets and product strings have matching fields in Analysis.
 * Every record except Analysis compares by value with a defaulted operator==.
 */
#pragma once
// The records of the byte analysis: what the rest of the program learns about an input.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvale::analysis {

// The explicit numbers matter because kind_name in the JSON writer indexes its name table by them.
// A new kind must take the same position in both places, and a number past the table is printed as
// digits.
enum class RegionKind : std::uint8_t {
  Header = 0,
  Code = 1,
  ReadOnly = 2,
  Data = 3,
  Resources = 4,
  Relocations = 5,
  Debug = 6,
  Overlay = 7,
  Signature = 8,
  Compressed = 9,
  TextData = 10,
  Padding = 11,
  BinaryData = 12,
};

enum class Family : std::uint8_t {
  Pe = 0,
  Elf = 1,
  MachO = 2,
  Universal = 3,
  Archive = 4,
  Zip = 5,
  Ole = 6,
  Folder = 7,
  Text = 8,
  Unknown = 9,
};

struct Library {
  std::string name;
  std::uint32_t count = 0;
  bool operator==(const Library&) const = default;
};

struct Repeat {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  std::uint32_t len = 0;
  bool operator==(const Repeat&) const = default;
};

struct ExtractedString {
  std::string text;
  std::uint64_t offset = 0;
  bool operator==(const ExtractedString&) const = default;
};

// Every field but region is written to JSON as a 64-bit real; region is written as an integer.
struct WindowSample {
  float entropy = 0;
  float zero_ratio = 0;
  float printable_ratio = 0;
  float high_ratio = 0;
  float mean_byte = 0;
  float angle = 0;
  float coherence = 0;
  std::uint16_t region = 0;
  bool operator==(const WindowSample&) const = default;
};

// region_index binary-searches a list of these, so the list it gets must be sorted by offset.
struct Region {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  float entropy = 0;
  float zero_ratio = 0;
  float printable_ratio = 0;
  float high_ratio = 0;
  RegionKind kind = RegionKind::BinaryData;
  bool operator==(const Region&) const = default;
};

// A labelled byte range before its statistics are measured.
struct RegionSpan {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  RegionKind kind = RegionKind::BinaryData;
  bool operator==(const RegionSpan&) const = default;
};

// What format recognition returns for one buffer.
struct StructureInfo {
  std::optional<std::uint64_t> entry_offset;
  std::optional<std::uint64_t> import_table_offset;
  std::string kind_label;
  std::string arch_label;
  std::vector<RegionSpan> regions;
  std::vector<Library> libraries;
  std::optional<std::string> product;
  std::optional<std::string> company;
  std::optional<std::string> version;
  std::uint32_t export_count = 0;
  Family family = Family::Unknown;
  bool operator==(const StructureInfo&) const = default;
};

// The input being analysed, or a part of it.
using Bytes = std::span<const std::uint8_t>;
using ByteHistogram = std::array<std::uint64_t, 256>;
using ProfileCounts = std::array<std::uint32_t, 256>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// The read-only result of analysing one file or folder.
struct Analysis {
  std::optional<std::uint64_t> entry_offset;
  std::optional<std::uint64_t> import_table_offset;
  std::string name;
  std::string kind_label;
  std::string arch_label;
  std::vector<Region> regions;
  std::vector<WindowSample> samples;
  // range_histogram reads these as equal slices of the input, each size / byte_profile.size()
  // bytes wide, so the slices must come in input order and cover it evenly.
  std::vector<ProfileCounts> byte_profile;
  std::vector<Repeat> repeats;
  std::vector<Library> libraries;
  std::vector<std::uint8_t> entry_bytes;
  std::vector<std::uint8_t> head_bytes;
  std::vector<ExtractedString> strings;
  std::optional<std::string> product;
  std::optional<std::string> company;
  std::optional<std::string> version;
  std::uint64_t size = 0;
  // data_seed reads the first eight bytes of this digest as a little-endian number.
  Sha256Digest sha256{};
  double window_size = 0;
  ByteHistogram histogram{};
  std::uint64_t string_count = 0;
  double mean_entropy = 0;
  double entropy_spread = 0;
  double code_ratio = 0;
  double printable_ratio = 0;
  double zero_ratio = 0;
  double high_ratio = 0;
  double repeat_ratio = 0;
  double region_score = 0;
  double size_score = 0;
  double import_score = 0;
  double string_score = 0;
  // In JSON both seeds become 16 zero-padded lower-case hex digits rather than numbers.
  std::uint64_t identity_seed = 0;
  std::uint64_t data_seed = 0;
  std::uint32_t export_count = 0;
  Family family = Family::Unknown;
};

}  // namespace morvale::analysis
