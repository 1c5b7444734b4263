/*
 * Decodes UTF-8 leniently into code points and re-encodes only those kept, so truncation and both
 * filters count and judge whole characters, never bytes. filter_chars is the loop behind both
 * filters; each one supplies only its keep predicate. last_path_component walks a path backwards
 * to its final named part.
 */
#include "analysis/text.hpp"

#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

template <typename Keep>
std::string filter_chars(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : platform::unicode::decode_utf8_lossy(text)) {
    if (keep(c)) platform::unicode::append_utf8(out, c);
  }
  return out;
}

// Covers the C0 range with U+0000, and DEL together with the C1 range.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::string out;
  std::size_t copied = 0;
  for (char32_t c : platform::unicode::decode_utf8_lossy(text)) {
    // The check comes before appending, so n of 0 gives an empty string, and text shorter than n
    // comes back whole.
    if (copied == n) break;
    platform::unicode::append_utf8(out, c);
    ++copied;
  }
  return out;
}

std::string strip_controls(std::string_view text) {
  return filter_chars(text, [](char32_t c) { return !is_control(c); });
}

std::string keep_letters(std::string_view text) {
  return filter_chars(text, [](char32_t c) { return platform::unicode::is_alphabetic(c); });
}

std::optional<std::string_view> last_path_component(std::string_view path,
                                                    std::string_view separators) {
  while (!path.empty()) {
    // Trailing separators go first, so "a/b/" yields "b".
    while (!path.empty() && separators.find(path.back()) != std::string_view::npos) {
      path.remove_suffix(1);
    }
    const std::size_t cut = path.find_last_of(separators);
    const std::string_view part = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // A "." part is dropped and the part before it is tried, so "a/b/." yields "b".
    if (part == ".") {
      path.remove_suffix(part.size());
      continue;
    }
    // A path of only separators leaves an empty part, and a path ending in ".." yields no
    // component.
    if (part.empty() || part == "..") return std::nullopt;
    return part;
  }
  return std::nullopt;
}

}  // namespace morvale::analysis
