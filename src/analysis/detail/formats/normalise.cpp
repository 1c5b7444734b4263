#include "detail/formats/normalise.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

std::uint64_t count_zeros(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

// "padding" when at least nine tenths of the gap are zero bytes, else the given label.
RegionSpan gap_span(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to,
                    std::string_view otherwise) {
  const std::uint64_t g = to - from;
  const std::uint64_t z = count_zeros(bytes.subspan(from, g));
  // z × 10 ≥ g × 9 said without products that could wrap: the non-zero bytes are at most g / 10.
  const bool padding = g - z <= g / 10;
  if (padding) return RegionSpan{"padding", from, g, RegionKind::Padding};
  return RegionSpan{std::string(otherwise), from, g, RegionKind::BinaryData};
}

// An unsigned decimal with one optional leading '+'; nothing for anything else or beyond 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view common_prefix(std::string_view a, std::string_view b) {
  // Character by character: a shared lead byte of two different characters is not shared.
  const std::u32string ca = platform::unicode::decode_utf8_lossy(a);
  const std::u32string cb = platform::unicode::decode_utf8_lossy(b);
  std::size_t chars = 0;
  while (chars < ca.size() && chars < cb.size() && ca[chars] == cb[chars]) ++chars;
  // Map the character count back to a byte length of a (a is well-formed up to there).
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < chars; ++k) {
    std::string enc;
    platform::unicode::append_utf8(enc, ca[k]);
    bytes += enc.size();
  }
  return a.substr(0, std::min(bytes, a.size()));
}

struct MergeItem {
  RegionSpan span;
  std::uint64_t members = 0;
};

std::vector<MergeItem> merge_small_runs(const std::vector<RegionSpan>& spans, std::uint64_t n) {
  const std::uint64_t small = (n / 16) / 21;
  std::vector<MergeItem> items;
  items.reserve(spans.size());
  for (const RegionSpan& x : spans) {
    if (!items.empty()) {
      MergeItem& last = items.back();
      if (last.members >= 1 && x.size < small && last.span.size < 2 * small) {
        last.span.size = x.offset + x.size - last.span.offset;
        last.members += 1;
        if (x.kind != last.span.kind && last.span.size / 2 < x.size) last.span.kind = x.kind;
        last.span.name = merge_region_names(last.span.name, x.name);
        continue;
      }
    }
    items.push_back({x, x.size < small ? 1u : 0u});
  }
  return items;
}

void merge_pairs(std::vector<RegionSpan>& spans) {
  while (spans.size() > MAX_REGIONS) {
    std::size_t best = 0;
    std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
      std::uint64_t cost = spans[i].size + spans[i + 1].size;
      if (spans[i].kind == spans[i + 1].kind) cost >>= 1;
      if (i == 0 || cost < best_cost) {
        best = i;
        best_cost = cost;
      }
    }
    RegionSpan& a = spans[best];
    const RegionSpan& b = spans[best + 1];
    RegionSpan merged;
    merged.offset = a.offset;
    merged.size = b.offset + b.size - a.offset;
    merged.kind = a.size < b.size ? b.kind : a.kind;
    merged.name = merge_region_names(a.name, b.name);
    a = std::move(merged);
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
}

}  // namespace

std::string merge_region_names(std::string_view first, std::string_view second) {
  const std::size_t paren = first.find(" (");
  const std::string_view head = paren == std::string_view::npos ? first : first.substr(0, paren);

  std::uint64_t count = 2;
  if (paren != std::string_view::npos) {
    std::string_view rest = first.substr(paren + 2);
    rest = rest.substr(0, rest.find(' '));
    // A count at the top of the range stays there rather than wrapping to 0.
    if (auto k = parse_count(rest))
      count = *k == std::numeric_limits<std::uint64_t>::max() ? *k : *k + 1;
  }

  const std::string_view common = common_prefix(head, second);
  std::string base;
  const std::size_t slash = common.rfind('/');
  if (slash != std::string_view::npos && slash >= 2) {
    base = std::string(common.substr(0, slash + 1)) + "*";
  } else if (head.empty()) {
    base.clear();
  } else if (head.ends_with('*') || head.starts_with("merged")) {
    base = "merged";
  } else {
    base = std::string(head);
  }
  return base + " (" + std::to_string(count) + " parts)";
}

std::vector<RegionSpan> normalise_regions(std::vector<RegionSpan> spans,
                                          std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  std::erase_if(spans, [&](const RegionSpan& s) { return s.size == 0 || s.offset >= n; });
  for (RegionSpan& s : spans) s.size = std::min(s.size, n - s.offset);
  std::stable_sort(spans.begin(), spans.end(),
                   [](const RegionSpan& a, const RegionSpan& b) { return a.offset < b.offset; });

  const std::uint64_t threshold = std::max<std::uint64_t>(512, n / 400);
  std::uint64_t covered = 0;
  std::vector<RegionSpan> out;
  for (RegionSpan& x : spans) {
    const std::uint64_t end = x.offset + x.size;
    if (x.offset < covered) {
      if (end <= covered) continue;  // wholly under earlier spans
      x.size = end - covered;
      x.offset = covered;
      out.push_back(std::move(x));
      covered = end;
      continue;
    }
    if (x.offset > covered) {
      const std::uint64_t g = x.offset - covered;
      if (!out.empty() && g < threshold) {
        out.back().size += g;
      } else {
        out.push_back(gap_span(bytes, covered, x.offset, "unmapped"));
      }
    }
    out.push_back(std::move(x));
    covered = end;
  }
  if (covered < n) {
    const std::uint64_t g = n - covered;
    if (!out.empty() && g < threshold) {
      out.back().size += g;
    } else {
      out.push_back(gap_span(bytes, covered, n, "trailing data"));
    }
  }
  if (out.empty()) out.push_back(RegionSpan{"content", 0, n, RegionKind::BinaryData});
  if (out.size() <= MAX_REGIONS) return out;

  std::vector<MergeItem> items = merge_small_runs(out, n);
  std::vector<RegionSpan> merged;
  merged.reserve(items.size());
  for (MergeItem& item : items) merged.push_back(std::move(item.span));
  merge_pairs(merged);
  return merged;
}

}  // namespace morvale::analysis