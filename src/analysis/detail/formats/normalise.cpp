#include "detail/formats/normalise.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstring>
#include <optional>

#include "detail/reader/utf8_check.hpp"

#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// Names the normalisation itself gives, numbered past any reader's.
constexpr std::uint32_t PADDING_NAME = 0xFFFFFFFC;
constexpr std::uint32_t UNMAPPED_NAME = 0xFFFFFFFD;
constexpr std::uint32_t TRAILING_NAME = 0xFFFFFFFE;
constexpr std::uint32_t CONTENT_NAME = 0xFFFFFFFF;

std::string_view own_name(std::uint32_t id) {
  switch (id) {
    case PADDING_NAME: return "padding";
    case UNMAPPED_NAME: return "unmapped";
    case TRAILING_NAME: return "trailing data";
    default: return "content";
  }
}

// The reader's names and the normalisation's own, and how a kept name becomes its text.
class NameLookup {
 public:
  NameLookup(const SpanNames& source, bool sanitise) : source_(source), sanitise_(sanitise) {}

  // Valid while no other name is looked up.
  std::string_view bytes(std::uint32_t id) {
    if (id >= PADDING_NAME) return own_name(id);
    return source_(id, scratch_);
  }
  std::string text(std::uint32_t id) {
    const std::string_view b = bytes(id);
    return sanitise_ && id < PADDING_NAME ? platform::unicode::sanitise_utf8(b) : std::string(b);
  }

 private:
  const SpanNames& source_;
  bool sanitise_;
  std::string scratch_;
};

std::uint64_t count_zeros(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

// "padding" when at least nine tenths of the gap are zero bytes, else the given label.
SpanRef gap_span(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to,
                 std::uint32_t otherwise) {
  const std::uint64_t g = to - from;
  const std::uint64_t z = count_zeros(bytes.subspan(from, g));
  // z × 10 ≥ g × 9 said without products that could wrap: the non-zero bytes are at most g / 10.
  const bool padding = g - z <= g / 10;
  if (padding) return SpanRef{from, g, PADDING_NAME, RegionKind::Padding};
  return SpanRef{from, g, otherwise, RegionKind::BinaryData};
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

std::string_view decoded_common_prefix(std::string_view a, std::string_view b) {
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

std::size_t equal_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (std::memcmp(a.data(), b.data(), n) == 0) return n;
  constexpr std::size_t BLOCK = 64;
  std::size_t i = 0;
  while (i + BLOCK <= n && std::memcmp(a.data() + i, b.data() + i, BLOCK) == 0) i += BLOCK;
  while (a[i] == b[i]) ++i;
  return i;
}

bool is_valid_text(std::string_view text) {
  return is_well_formed_utf8(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The longest common prefix of the valid text a and the bytes b read as UTF-8, character by
// character, in one byte comparison: the characters wholly inside the equal bytes are shared
// and the next one is not, unless it is U+FFFD, which b's invalid bytes may stand for too.
std::string_view common_prefix(std::string_view a, std::string_view b, bool a_is_valid) {
  if (!a_is_valid) return decoded_common_prefix(a, b);
  const std::size_t equal = equal_bytes(a, b);
  if (equal == a.size()) return a;
  std::size_t start = equal;  // of a's character that holds the first unequal byte
  while (start > 0 && (static_cast<std::uint8_t>(a[start]) & 0xC0) == 0x80) --start;
  if (start < b.size() && a.substr(start, 3) == "\xEF\xBF\xBD") return decoded_common_prefix(a, b);
  return a.substr(0, start);
}

// The first name of a merge: its head, before " (", and the count the merge gives.
struct MergeHead {
  std::string_view head;
  std::uint64_t count = 2;
};

MergeHead merge_head(std::string_view first) {
  const std::size_t paren = first.find(" (");
  MergeHead m{paren == std::string_view::npos ? first : first.substr(0, paren), 2};
  if (paren != std::string_view::npos) {
    std::string_view rest = first.substr(paren + 2);
    rest = rest.substr(0, rest.find(' '));
    // A count at the top of the range stays there rather than wrapping to 0.
    if (auto k = parse_count(rest))
      m.count = *k == std::numeric_limits<std::uint64_t>::max() ? *k : *k + 1;
  }
  return m;
}

// The positions of the '/' in a merge's head, so that a long run of merges under one long head
// finds the last one before the common prefix's end without rescanning the head each time.
std::vector<std::size_t> slash_positions(std::string_view head) {
  std::vector<std::size_t> out;
  for (std::size_t at = head.find('/'); at != std::string_view::npos; at = head.find('/', at + 1))
    out.push_back(at);
  return out;
}

// The base of the merged name: the shared folder, "merged", or the head itself. Written to
// base, which may hold head (and is then left alone when the base stays the head); whether base
// changed. slashes are head's '/' positions.
bool merge_base(std::string_view head, bool head_is_valid, const std::vector<std::size_t>& slashes,
                std::string_view second, std::string& base) {
  const std::string_view common = common_prefix(head, second, head_is_valid);
  // The last '/' inside the common prefix, which is a prefix of head.
  const auto after = std::lower_bound(slashes.begin(), slashes.end(), common.size());
  const std::size_t slash = after == slashes.begin() ? std::string_view::npos : *(after - 1);
  std::string next;
  if (slash != std::string_view::npos && slash >= 2) {
    const std::string_view folder = common.substr(0, slash + 1);
    if (base.size() == folder.size() + 1 && base.back() == '*' && base.starts_with(folder))
      return false;
    next = std::string(folder) + "*";
  } else if (head.empty()) {
    next.clear();
  } else if (head.ends_with('*') || head.starts_with("merged")) {
    next = "merged";
  } else {
    if (base.data() == head.data() && base.size() == head.size()) return false;
    next = std::string(head);
  }
  if (next == base) return false;
  base = std::move(next);
  return true;
}

std::string merged_name(std::string_view base, std::uint64_t count) {
  return std::string(base) + " (" + std::to_string(count) + " parts)";
}

// An item of the small-run pass: a span on its own, or a run merged under "{base} ({count}
// parts)", kept as its base and count while the run grows, since the next merge reads nothing
// else of it.
struct MergeItem {
  SpanRef span;
  std::uint64_t members = 0;
  bool merged = false;
  bool base_is_valid = true;
  std::string base;
  std::vector<std::size_t> base_slashes;
  std::uint64_t count = 0;
};

void join(MergeItem& last, const SpanRef& x, NameLookup& names) {
  last.span.size = x.offset + x.size - last.span.offset;
  last.members += 1;
  if (x.kind != last.span.kind && last.span.size / 2 < x.size) last.span.kind = x.kind;
  if (!last.merged) {
    const std::string first = names.text(last.span.name);
    const MergeHead m = merge_head(first);
    last.base = std::string(m.head);
    last.base_is_valid = is_valid_text(last.base);
    last.base_slashes = slash_positions(last.base);
    last.count = m.count;
    last.merged = true;
  } else if (last.count != std::numeric_limits<std::uint64_t>::max()) {
    last.count += 1;
  }
  if (merge_base(last.base, last.base_is_valid, last.base_slashes, names.bytes(x.name),
                 last.base)) {
    last.base_is_valid = is_valid_text(last.base);
    last.base_slashes = slash_positions(last.base);
  }
}

std::vector<MergeItem> merge_small_runs(const std::vector<SpanRef>& spans, std::uint64_t n,
                                        NameLookup& names) {
  const std::uint64_t small = (n / 16) / 21;
  std::vector<MergeItem> items;
  for (const SpanRef& x : spans) {
    if (!items.empty()) {
      MergeItem& last = items.back();
      if (last.members >= 1 && x.size < small && last.span.size < 2 * small) {
        join(last, x, names);
        continue;
      }
    }
    MergeItem item;
    item.span = x;
    item.members = x.size < small ? 1u : 0u;
    items.push_back(std::move(item));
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

// Steps up to the merging: cut to the buffer, sort, cut overlaps, fill the gaps.
std::vector<SpanRef> cover(std::vector<SpanRef> spans, std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  std::erase_if(spans, [&](const SpanRef& s) { return s.size == 0 || s.offset >= n; });
  for (SpanRef& s : spans) s.size = std::min(s.size, n - s.offset);
  std::stable_sort(spans.begin(), spans.end(),
                   [](const SpanRef& a, const SpanRef& b) { return a.offset < b.offset; });

  const std::uint64_t threshold = std::max<std::uint64_t>(512, n / 400);
  std::uint64_t covered = 0;
  std::vector<SpanRef> out;
  out.reserve(spans.size() + 1);
  for (SpanRef& x : spans) {
    const std::uint64_t end = x.offset + x.size;
    if (x.offset < covered) {
      if (end <= covered) continue;  // wholly under earlier spans
      x.size = end - covered;
      x.offset = covered;
      out.push_back(x);
      covered = end;
      continue;
    }
    if (x.offset > covered) {
      const std::uint64_t g = x.offset - covered;
      if (!out.empty() && g < threshold) {
        out.back().size += g;
      } else {
        out.push_back(gap_span(bytes, covered, x.offset, UNMAPPED_NAME));
      }
    }
    out.push_back(x);
    covered = end;
  }
  if (covered < n) {
    const std::uint64_t g = n - covered;
    if (!out.empty() && g < threshold) {
      out.back().size += g;
    } else {
      out.push_back(gap_span(bytes, covered, n, TRAILING_NAME));
    }
  }
  if (out.empty()) out.push_back(SpanRef{0, n, CONTENT_NAME, RegionKind::BinaryData});
  return out;
}

std::vector<RegionSpan> normalise_with(std::vector<SpanRef> spans, NameLookup& names,
                                       std::span<const std::uint8_t> bytes) {
  const std::vector<SpanRef> out = cover(std::move(spans), bytes);
  std::vector<RegionSpan> result;
  if (out.size() <= MAX_REGIONS) {
    result.reserve(out.size());
    for (const SpanRef& s : out) result.push_back({names.text(s.name), s.offset, s.size, s.kind});
    return result;
  }
  std::vector<MergeItem> items = merge_small_runs(out, bytes.size(), names);
  result.reserve(items.size());
  for (MergeItem& item : items) {
    const SpanRef& s = item.span;
    result.push_back({item.merged ? merged_name(item.base, item.count) : names.text(s.name),
                      s.offset, s.size, s.kind});
  }
  merge_pairs(result);
  return result;
}

}  // namespace

std::string merge_region_names(std::string_view first, std::string_view second) {
  const MergeHead m = merge_head(first);
  std::string base;
  merge_base(m.head, is_valid_text(m.head), slash_positions(m.head), second, base);
  return merged_name(base, m.count);
}

std::vector<RegionSpan> normalise_span_refs(std::vector<SpanRef> spans, const SpanNames& names,
                                            std::span<const std::uint8_t> bytes) {
  NameLookup lookup(names, true);
  return normalise_with(std::move(spans), lookup, bytes);
}

void push_span_refs(std::vector<RegionSpan>& regions, std::vector<SpanRef> refs,
                    std::uint32_t id_limit, const SpanNames& names,
                    std::span<const std::uint8_t> bytes) {
  if (regions.size() + refs.size() <= READER_SPAN_LIMIT) {
    std::string scratch;
    for (const SpanRef& r : refs) {
      regions.push_back(RegionSpan{platform::unicode::sanitise_utf8(names(r.name, scratch)),
                                   r.offset, r.size, r.kind});
    }
    return;
  }
  // The spans pushed before are numbered from id_limit on and go first, as they were pushed
  // first: the stable sort keeps that order among equal offsets.
  std::vector<SpanRef> all;
  all.reserve(regions.size() + refs.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const RegionSpan& own = regions[k];
    all.push_back({own.offset, own.size, id_limit + static_cast<std::uint32_t>(k), own.kind});
  }
  all.insert(all.end(), refs.begin(), refs.end());
  refs = {};
  const SpanNames both = [&](std::uint32_t id, std::string& scratch) -> std::string_view {
    if (id >= id_limit) return regions[id - id_limit].name;
    return names(id, scratch);
  };
  std::vector<RegionSpan> kept = normalise_span_refs(std::move(all), both, bytes);
  regions = std::move(kept);
}

std::vector<RegionSpan> normalise_regions(std::vector<RegionSpan> spans,
                                          std::span<const std::uint8_t> bytes) {
  std::vector<SpanRef> refs;
  refs.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    refs.push_back({spans[i].offset, spans[i].size, static_cast<std::uint32_t>(i), spans[i].kind});
  }
  const SpanNames names = [&](std::uint32_t id, std::string&) -> std::string_view {
    return spans[id].name;
  };
  NameLookup lookup(names, false);
  return normalise_with(std::move(refs), lookup, bytes);
}

}  // namespace morvale::analysis
