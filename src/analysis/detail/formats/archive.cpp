// Static library archives ("!<arch>\n"): one region per member, header included.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/normalise.hpp"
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

// An all-ASCII field, the usual case, trimmed on its bytes: the white space among them is what
// the Unicode property says (tab to carriage return, and space).
std::optional<std::string_view> trimmed_ascii(Bytes field) {
  if (!std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b < 0x80; }))
    return std::nullopt;
  std::string_view text = as_chars(field);
  const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string member_name(Bytes field) {
  if (auto ascii = trimmed_ascii(field)) {
    std::string_view name = *ascii;
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    return std::string(name);
  }
  std::u32string name = trimmed_field(field);
  while (!name.empty() && name.back() == U'/') name.pop_back();
  return platform::unicode::encode_utf8(name);
}

// Unsigned decimal with at most one leading '+'; anything else, or a value past 64 bits, is 0.
std::uint64_t member_size(Bytes field) {
  const auto ascii = trimmed_ascii(field);
  const std::u32string text =
      ascii ? std::u32string(ascii->begin(), ascii->end()) : trimmed_field(field);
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

// A member's region name and kind by its header name.
std::pair<std::string_view, RegionKind> member_label(std::string_view name) {
  if (name.empty() || name.starts_with("__.SYMDEF")) return {"symbol table", RegionKind::Debug};
  // GNU long-name references (/123) and BSD long names (#1/len) keep their real name elsewhere.
  if (name.starts_with('/') || name.starts_with("#1/")) return {"member", RegionKind::Code};
  return {name, RegionKind::Code};
}

}  // namespace

StructureInfo read_static_archive(Bytes bytes, const platform::StopRequest& stop) {
  const BoundedReader reader(bytes);
  const std::uint64_t n = reader.size();
  StructureInfo info = new_structure(Family::Archive, "static library archive");
  info.regions.push_back(new_region_span("archive header", RegionKind::Header, 0, MAGIC_SIZE));
  // One span per member, named from its header again when it is kept.
  std::vector<SpanRef> refs;
  std::vector<std::uint64_t> headers;
  std::string name;
  std::uint64_t pos = MAGIC_SIZE;
  while (reader.contains(pos, HEADER_SIZE) && headers.size() < MAX_SPAN_ID) {
    check_stop(stop, headers.size());
    if (!reader.matches(pos + END_MARKER, "`\n")) break;
    // A header with no data after it gives no region.
    if (pos + HEADER_SIZE >= n) break;
    name = member_name(*reader.subspan(pos + MEMBER_NAME_AT, MEMBER_NAME_WIDTH));
    const std::uint64_t recorded =
        member_size(*reader.subspan(pos + MEMBER_SIZE_AT, MEMBER_SIZE_WIDTH));
    const std::uint64_t size = std::min(recorded, n - pos - HEADER_SIZE);
    refs.push_back({pos, HEADER_SIZE + size, static_cast<std::uint32_t>(headers.size()),
                    member_label(name).second});
    headers.push_back(pos);
    // Member data is padded to an even length.
    pos += HEADER_SIZE + size + size % 2;
  }
  const SpanNames names = [&](std::uint32_t id, std::string& scratch) {
    scratch = member_name(*reader.subspan(headers[id] + MEMBER_NAME_AT, MEMBER_NAME_WIDTH));
    return member_label(scratch).first;
  };
  push_span_refs(info.regions, std::move(refs), static_cast<std::uint32_t>(headers.size()), names,
                 bytes);
  return info;
}

}  // namespace morvale::analysis
