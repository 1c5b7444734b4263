// The composed parts of an Analysis: features, identity and seeds, and the helpers the painters
// and the shell call on a finished record.
#include <algorithm>
#include <cstring>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"

#include "detail/record.hpp"
#include "detail/formats/structure.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// At most this many bytes are copied from the entry point, and fewer when the entry lies near the
// end of the buffer.
constexpr std::size_t ENTRY_BYTES = 32;

// Normalisers for region_score and import_score: ln(count + 1) / ln 64 reaches 1 at 63 regions,
// and the import score reaches 1 at 2999 imports.
constexpr double LN_64 = 4.1588830833596715;
constexpr double LN_3000 = 8.006367567650246;

double ratio(std::uint64_t count, double size) { return static_cast<double>(count) / size; }

}  // namespace

// An offset equal to the size is dropped as well, so a kept offset always names an existing byte.
std::optional<std::uint64_t> offset_inside(std::optional<std::uint64_t> offset,
                                           std::uint64_t size) {
  if (offset && *offset < size) return offset;
  return std::nullopt;
}

// e is below the size here, so e + 32 cannot wrap. For a 100-byte buffer and offset 90 the copy is
// bytes 90..99, ten bytes.
ProgramEntry program_entry(std::span<const std::uint8_t> bytes,
                           std::optional<std::uint64_t> offset) {
  ProgramEntry entry;
  entry.offset = offset_inside(offset, bytes.size());
  if (entry.offset) {
    const std::uint64_t e = *entry.offset;
    const std::uint64_t end = std::min<std::uint64_t>(e + ENTRY_BYTES, bytes.size());
    entry.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(e),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return entry;
}

// Cuts at the last dot unless that dot is the first character: "a.tar.gz" gives "a.tar",
// ".profile" stays whole, and a path with no component gives nothing.
std::optional<std::string> file_stem(std::string_view name) {
  const auto component = last_path_component(name, "/\\");
  if (!component) return std::nullopt;
  const std::size_t dot = component->rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? *component : component->substr(0, dot);
  return platform::unicode::sanitise_utf8(stem);
}

// A product name wins and yields "product:<product>|<company>". Otherwise the text is
// "stem:<letters of the stem>|<family>|<library names>", with names lower-cased before sorting and
// de-duplication so case variants of one library count once.
std::string identity_text(std::string_view name, Family family, std::span<const Library> libraries,
                          const std::optional<std::string>& product,
                          const std::optional<std::string>& company) {
  if (product) {
    return "product:" + platform::unicode::to_lower(*product) + "|" +
           platform::unicode::to_lower(company.value_or(""));
  }
  const std::string letters =
      keep_letters(platform::unicode::to_lower(file_stem(name).value_or("")));
  std::vector<std::string> names;
  names.reserve(libraries.size());
  for (const Library& lib : libraries) names.push_back(platform::unicode::to_lower(lib.name));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text = "stem:" + letters + "|";
  fmt_family(family, text);
  text += "|";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ",";
    text += names[i];
  }
  return text;
}

// 64-bit FNV-1a over the identity bytes, finished with splitmix64 to spread the bits.
std::uint64_t identity_seed(std::string_view identity) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (char c : identity) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return platform::splitmix64(h);
}

std::uint64_t data_seed(const Sha256Digest& digest) {
  std::uint64_t seed = 0;
  for (int i = 7; i >= 0; --i) seed = (seed << 8) | digest[static_cast<std::size_t>(i)];
  return seed;
}

// With no samples the divisor is 1, giving a mean and spread of 0. The spread is three standard
// deviations capped at 1, so a deviation of 0.2 gives 0.6.
void compute_features(const FeatureInputs& in, Analysis& out) {
  const double size = static_cast<double>(in.size);
  const double windows = static_cast<double>(std::max<std::size_t>(in.samples.size(), 1));
  double sum = 0.0;
  for (const WindowSample& s : in.samples) sum = sum + static_cast<double>(s.entropy);
  const double mean = sum / windows;
  double squares = 0.0;
  for (const WindowSample& s : in.samples) {
    const double d = static_cast<double>(s.entropy) - mean;
    squares = squares + d * d;
  }
  out.mean_entropy = mean;
  out.entropy_spread = fmath::min(3.0 * fmath::sqrt(squares / windows), 1.0);

  std::uint64_t code = 0;
  for (const Region& r : in.regions) {
    if (r.kind == RegionKind::Code) code += r.size;
  }
  out.code_ratio = ratio(code, size);

  const ByteHistogram& h = *in.histogram;
  double printable = 0.0;
  // Tab, line feed, carriage return and 32..126 count as printable.
  for (unsigned b = 0; b < 256; ++b) {
    if (b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126))
      printable = printable + static_cast<double>(h[b]);
  }
  double high = 0.0;
  for (unsigned b = 128; b < 256; ++b) high = high + static_cast<double>(h[b]);
  out.printable_ratio = printable / size;
  out.zero_ratio = ratio(h[0], size);
  out.high_ratio = high / size;
  out.repeat_ratio = in.repeat_ratio;
  out.region_score =
      fmath::min(fmath::ln(static_cast<double>(in.regions.size()) + 1.0) / LN_64, 1.0);
  // log10 of the size is mapped from 3..9 onto 0..1: 1000 bytes or fewer gives 0, a million gives
  // 0.5, and a billion or more gives 1. A size of 0 is read as 1.
  out.size_score = fmath::min(
      1.0, fmath::max(
               0.0, (fmath::log10(static_cast<double>(std::max<std::uint64_t>(in.size, 1))) - 3.0) /
                        6.0));

  std::uint32_t imports = 0;  // wraps, as the count is defined
  // Each library adds at least one import, even with a count of 0.
  for (const Library& lib : in.libraries) imports += std::max<std::uint32_t>(lib.count, 1);
  out.import_score = fmath::min(fmath::ln(static_cast<double>(imports) + 1.0) / LN_3000, 1.0);

  // Size in KiB, at least 1. The score reaches 1 at 12 strings per KiB, so 60 strings in 10 KiB
  // gives 0.5.
  const double per_kib = fmath::max(size * 0.0009765625, 1.0);
  out.string_score = fmath::min(static_cast<double>(in.string_count) / per_kib / 12.0, 1.0);
}

std::string display_name(const Analysis& a) {
  if (a.product) return *a.product;
  // Falls back to the raw name when it has no usable path component.
  if (auto stem = file_stem(a.name)) return *stem;
  return a.name;
}

void hex_string(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char digits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size());
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
}

// Binary search for the last region whose offset is at most x, assuming regions sorted by offset;
// a miss past that region's end picks the next region. With [0,100) and [200,300), x = 150 gives
// 1, x = 350 gives 1 (the last), and any x before the first region gives 0.
std::size_t region_index(std::span<const Region> regions, std::uint64_t x) {
  const std::size_t n = regions.size();
  if (n == 0) return 0;
  std::size_t base = 0;
  std::size_t span = n;
  while (span > 1) {
    const std::size_t half = span / 2;
    const std::size_t mid = base + half;
    if (x >= regions[mid].offset) base = mid;
    span -= half;
  }
  const Region& r = regions[base];
  if (r.offset <= x && x - r.offset < r.size) return base;
  if (x >= r.offset) return std::min(base + 1, n - 1);
  return base;
}

std::size_t region_at(const Analysis& a, std::uint64_t offset) {
  return region_index(a.regions, offset);
}

namespace {

// out[k] += counts[k] * w for every k, w > 0. With w finite a zero count adds +0, which leaves
// every sum as it is (the sums start at +0 and only grow by non-negative products, so none is
// -0), so runs of zero counts, most of a small window, are skipped eight at a time. An infinite w
// would make 0 · w NaN; no record gives one (the overlap is at most the window's width), but
// such a w still takes every count.
void add_counts(const ProfileCounts& counts, double w, std::array<double, 256>& out) {
  if (!fmath::is_finite(w)) {
    for (std::size_t k = 0; k < counts.size(); ++k) out[k] += static_cast<double>(counts[k]) * w;
    return;
  }
  constexpr std::size_t BLOCK = 8;
  for (std::size_t k = 0; k < counts.size(); k += BLOCK) {
    std::uint64_t pairs[BLOCK / 2];
    std::memcpy(pairs, counts.data() + k, sizeof pairs);  // the block as four pairs of counts
    if ((pairs[0] | pairs[1] | pairs[2] | pairs[3]) == 0) continue;
    for (std::size_t j = k; j < k + BLOCK; ++j) {
      if (counts[j] != 0) out[j] += static_cast<double>(counts[j]) * w;
    }
  }
}

}  // namespace

// Each profile slot covers width = size / slots bytes and adds its counts weighted by the share of
// the slot inside [from, to). With size 1000 and ten slots, [150, 320) takes slots 1, 2 and 3 with
// weights 0.5, 1 and 0.2.
std::array<double, 256> range_histogram(const Analysis& a, std::uint64_t from, std::uint64_t to) {
  std::array<double, 256> out{};
  if (from >= to || a.byte_profile.empty()) return out;
  const std::uint64_t p = a.byte_profile.size();
  const double width = static_cast<double>(a.size) / static_cast<double>(p);
  const double fa = static_cast<double>(from);
  const double fb = static_cast<double>(to);
  const std::uint64_t first = std::min(p - 1, fmath::sat_u64(fa / width));
  const std::uint64_t c = fmath::sat_u64(fmath::ceil(fb / width));
  // Guards against a rounded ceiling landing at or before first, so at least one slot is always
  // visited.
  const std::uint64_t end = c <= first ? first + 1 : std::min(c, p);
  for (std::uint64_t i = first; i < end; ++i) {
    const double ws = static_cast<double>(i) * width;
    const double we = width + ws;
    const double w = fmath::max(fmath::min(fb, we) - fmath::max(fa, ws), 0.0) / width;
    if (w > 0.0) add_counts(a.byte_profile[i], w, out);
  }
  return out;
}

std::vector<RegionSpan> clone_region_spans(std::span<const RegionSpan> spans) {
  return std::vector<RegionSpan>(spans.begin(), spans.end());
}

}  // namespace morvale::analysis
