// Version texts of a PE resource section. Rather than walking the resource tree, each lookup
// searches the section's bytes for the UTF-16 key of a version String structure and checks the
// structure around it, which also finds strings in resource trees that are damaged elsewhere.
#include <algorithm>
#include <functional>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/pe.hpp"
#include "analysis/text.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

constexpr std::uint16_t MAX_VALUE_UNITS = 256;

std::string utf16le_terminated(std::string_view key) {
  std::string needle;
  needle.reserve(2 * key.size() + 2);
  for (char c : key) {
    needle.push_back(c);
    needle.push_back('\0');
  }
  needle.append(2, '\0');
  return needle;
}

// Decodes UTF-16 units; unpaired surrogates become U+FFFD.
std::string decode_utf16(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      platform::unicode::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      platform::unicode::append_utf8(out, u);  // a lone surrogate is written as U+FFFD
    }
  }
  return out;
}

// The white-space separated pieces of text joined with single spaces.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (char32_t c : platform::unicode::decode_utf8_lossy(text)) {
    if (platform::unicode::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    platform::unicode::append_utf8(out, c);
  }
  return out;
}

// The value units of the String structure at s; nothing when one lies outside the resource.
std::optional<std::vector<std::uint16_t>> value_units(const BoundedReader& r,
                                                      std::uint64_t value_at,
                                                      std::uint16_t value_length) {
  std::vector<std::uint16_t> units;
  const std::uint16_t limit = std::min(value_length, MAX_VALUE_UNITS);
  for (std::uint16_t i = 0; i < limit; ++i) {
    const auto unit = r.u16le(value_at + 2ull * i);
    if (!unit) return std::nullopt;
    if (*unit == 0) break;
    units.push_back(*unit);
  }
  return units;
}

}  // namespace

std::optional<std::string> version_string(Bytes resource, std::string_view key) {
  const BoundedReader r(resource);
  const std::string needle = utf16le_terminated(key);
  const std::uint64_t key_bytes = 2ull * key.size();
  const auto* begin = reinterpret_cast<const char*>(resource.data());
  const auto* end = begin + resource.size();
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  std::uint64_t pos = 0;
  while (pos + needle.size() < resource.size()) {
    const auto* hit = std::search(begin + pos, end, searcher);
    if (hit == end) return std::nullopt;
    const auto h = static_cast<std::uint64_t>(hit - begin);
    pos = h + 2;
    if (h < 6) continue;
    const std::uint64_t s = h - 6;
    const std::uint16_t length = *r.u16le(s);
    const std::uint16_t value_length = *r.u16le(s + 2);
    const std::uint16_t type = *r.u16le(s + 4);
    if (type > 1 || length < key_bytes + 8 || value_length == 0) continue;
    const std::uint64_t value_at = s + ((key_bytes + 11) & ~std::uint64_t{3});
    const auto units = value_units(r, value_at, value_length);
    if (!units) return std::nullopt;
    std::string text = collapse_white_space(strip_controls(decode_utf16(*units)));
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> version_field(std::optional<std::string> product_version,
                                         Bytes resource) {
  if (product_version) return product_version;
  return version_string(resource, "FileVersion");
}

}  // namespace morvale::analysis