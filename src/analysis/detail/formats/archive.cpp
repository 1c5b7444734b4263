// Static library archives ("!<arch>\n"): one region per member, header included.
#include <algorithm>
#include <string>
#include <string_view>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

constexpr std::uint64_t MAGIC_SIZE = 8;
constexpr std::uint64_t HEADER_SIZE = 60;
constexpr std::uint64_t MEMBER_NAME_AT = 0;
constexpr std::uint64_t MEMBER_NAME_WIDTH = 16;
constexpr std::uint64_t MEMBER_SIZE_AT = 48;
constexpr std::uint64_t MEMBER_SIZE_WIDTH = 10;
constexpr std::uint64_t END_MARKER = 58;

// A header text field decoded lossily as UTF-8 with Unicode white space trimmed from both ends.
std::u32string trimmed_field(Bytes field) {
  std::u32string text = platform::unicode::decode_utf8_lossy(as_chars(field));
  const auto is_space = [](char32_t c) { return platform::unicode::is_white_space(c); };
  const auto first = std::find_if_not(text.begin(), text.end(), is_space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
  if (first >= last) return {};
  return std::u32string(first, last);
}

std::string member_name(Bytes field) {
  std::u32string name = trimmed_field(field);
  while (!name.empty() && name.back() == U'/') name.pop_back();
  return platform::unicode::encode_utf8(name);
}

// Unsigned decimal with at most one leading '+'; anything else, or a value past 64 bits, is 0.
std::uint64_t member_size(Bytes field) {
  const std::u32string text = trimmed_field(field);
  std::u32string_view rest = text;
  if (!rest.empty() && rest.front() == U'+') rest.remove_prefix(1);
  if (rest.empty()) return 0;
  std::uint64_t value = 0;
  for (char32_t c : rest) {
    if (c < U'0' || c > U'9') return 0;
    const std::uint64_t digit = c - U'0';
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

RegionSpan member_region(const std::string& name, std::uint64_t offset, std::uint64_t size) {
  if (name.empty() || name.starts_with("__.SYMDEF")) {
    return new_region_span("symbol table", RegionKind::Debug, offset, size);
  }
  // GNU long-name references (/123) and BSD long names (#1/len) keep their real name elsewhere.
  if (name.starts_with('/') || name.starts_with("#1/")) {
    return new_region_span("member", RegionKind::Code, offset, size);
  }
  return new_region_span(name, RegionKind::Code, offset, size);
}

}  // namespace

StructureInfo read_static_archive(Bytes bytes) {
  const BoundedReader reader(bytes);
  const std::uint64_t n = reader.size();
  StructureInfo info = new_structure(Family::Archive, "static library archive");
  info.regions.push_back(new_region_span("archive header", RegionKind::Header, 0, MAGIC_SIZE));
  std::uint64_t pos = MAGIC_SIZE;
  while (reader.contains(pos, HEADER_SIZE)) {
    if (!reader.matches(pos + END_MARKER, "`\n")) break;
    // A header with no data after it gives no region.
    if (pos + HEADER_SIZE >= n) break;
    const std::string name = member_name(*reader.subspan(pos + MEMBER_NAME_AT, MEMBER_NAME_WIDTH));
    const std::uint64_t recorded =
        member_size(*reader.subspan(pos + MEMBER_SIZE_AT, MEMBER_SIZE_WIDTH));
    const std::uint64_t size = std::min(recorded, n - pos - HEADER_SIZE);
    info.regions.push_back(member_region(name, pos, HEADER_SIZE + size));
    // Member data is padded to an even length.
    pos += HEADER_SIZE + size + size % 2;
  }
  return info;
}

}  // namespace morvale::analysis