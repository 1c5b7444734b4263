// The string scan. The input is cut into fixed chunks scanned in parallel; each chunk counts
// and judges the runs that lie wholly inside it and keeps its best candidate per slot. The runs
// that cross chunk boundaries are closed while the chunks are merged in order, so candidates
// reach the slot table exactly as one sequential pass would offer them.
#include <algorithm>
#include <array>
#include <memory>

#include "detail/scan/string_runs.hpp"
#include "detail/scan/strings.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {

namespace {

using string_runs::BlockMasks;
using string_runs::RunScanner;

constexpr std::size_t DEFAULT_CHUNK_BYTES = 256 * 1024;
constexpr std::size_t SUPERBLOCK = 128;

// The three passes in the order their candidates reach the slot table.
enum Stream : std::size_t { ASCII = 0, WIDE_EVEN = 1, WIDE_ODD = 2, STREAM_COUNT = 3 };

struct LocalBest {
  bool occupied = false;
  double score = 0;
  std::uint64_t offset = 0;
  std::uint32_t chars = 0;
};

// What one chunk knows about one stream.
struct StreamPart {
  std::uint64_t positions = 0;
  std::uint64_t lead = 0;
  bool full = false;
  std::uint64_t trail_start = 0;  // stream position
  std::uint64_t trail_length = 0;
  std::uint64_t count = 0;
  std::size_t first_slot = 0;
  std::vector<LocalBest> best;  // slots first_slot, first_slot + 1, ...
};

using ChunkPart = std::array<StreamPart, STREAM_COUNT>;

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }

  // Byte offset of a stream position within the chunk starting at chunk_begin.
  static std::uint64_t offset_of(Stream s, std::uint64_t chunk_begin, std::uint64_t pos) {
    return s == ASCII ? chunk_begin + pos : chunk_begin + (s == WIDE_ODD ? 1 : 0) + 2 * pos;
  }

  // The candidate text of a run: its first min(chars, 200) characters.
  std::string_view text(Stream s, std::uint64_t offset, std::uint64_t chars,
                        std::array<char, CANDIDATE_MAX_CHARS>& scratch) const {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(chars, CANDIDATE_MAX_CHARS));
    if (s == ASCII) return {reinterpret_cast<const char*>(bytes_.data() + offset), n};
    for (std::size_t k = 0; k < n; ++k) scratch[k] = static_cast<char>(bytes_[offset + 2 * k]);
    return {scratch.data(), n};
  }

  // Masks of the 64 bytes at offset, zero-padded past the end.
  BlockMasks masks(std::uint64_t offset) const {
    if (offset + 64 <= size()) return string_runs::block_masks(bytes_.data() + offset);
    std::array<std::uint8_t, 64> pad{};
    if (offset < size())
      std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes_.end(), pad.begin());
    BlockMasks m = string_runs::block_masks(pad.data());
    m.zero &= string_runs::low_bits(offset < size() ? static_cast<unsigned>(size() - offset) : 0);
    return m;
  }

  bool is_zero(std::uint64_t offset) const { return offset < size() && bytes_[offset] == 0; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Bit j: a UTF-16LE character starts at byte j of the block at offset (the byte is printable,
// the next one is 0, and both lie inside the input).
std::uint64_t wide_chars(const Input& in, std::uint64_t offset, const BlockMasks& m,
                         bool next_is_zero) {
  std::uint64_t c =
      m.printable & ((m.zero >> 1) | (static_cast<std::uint64_t>(next_is_zero) << 63));
  if (offset + 64 >= in.size()) {
    const std::uint64_t inside = in.size() > offset + 1 ? in.size() - offset - 1 : 0;
    c &= string_runs::low_bits(static_cast<unsigned>(std::min<std::uint64_t>(inside, 64)));
  }
  return c;
}

unsigned valid_positions(std::uint64_t from, std::uint64_t end, unsigned stride) {
  if (from >= end) return 0;
  return static_cast<unsigned>(std::min<std::uint64_t>((end - from + stride - 1) / stride, 64));
}

// Keeps one chunk's best candidate per slot; ties keep the one offered first.
class LocalJudge {
 public:
  LocalJudge(const Input& in, Stream stream, std::uint64_t chunk_begin, std::uint64_t chunk_end,
             StreamPart& part)
      : in_(in), stream_(stream), begin_(chunk_begin), part_(part) {
    part.first_slot = string_slot(in.size(), chunk_begin);
    part.best.assign(string_slot(in.size(), chunk_end - 1) - part.first_slot + 1, LocalBest{});
  }

  void operator()(std::uint64_t start, std::uint64_t length) {
    const std::uint64_t offset = Input::offset_of(stream_, begin_, start);
    LocalBest& best = part_.best[string_slot(in_.size(), offset) - part_.first_slot];
    const auto score = detail::candidate_score_beating(
        in_.text(stream_, offset, length, scratch_),
        best.occupied ? std::optional<double>(best.score) : std::nullopt);
    if (score)
      best = LocalBest{
          true, *score, offset,
          static_cast<std::uint32_t>(std::min<std::uint64_t>(length, CANDIDATE_MAX_CHARS))};
  }

 private:
  const Input& in_;
  Stream stream_;
  std::uint64_t begin_;
  StreamPart& part_;
  std::array<char, CANDIDATE_MAX_CHARS> scratch_{};
};

void finish_part(const RunScanner& scan, StreamPart& part) {
  part.positions = scan.positions();
  part.lead = scan.lead();
  part.full = scan.full();
  part.trail_start = scan.trail_start();
  part.trail_length = scan.trail_length();
  part.count = scan.internal_count();
}

ChunkPart scan_chunk(const Input& in, std::uint64_t begin, std::uint64_t end) {
  ChunkPart part;
  RunScanner scanners[STREAM_COUNT];
  LocalJudge ascii(in, ASCII, begin, end, part[ASCII]);
  LocalJudge even(in, WIDE_EVEN, begin, end, part[WIDE_EVEN]);
  LocalJudge odd(in, WIDE_ODD, begin, end, part[WIDE_ODD]);
  for (std::uint64_t at = begin; at < end; at += SUPERBLOCK) {
    const BlockMasks lo = in.masks(at);
    const BlockMasks hi = in.masks(at + 64);
    scanners[ASCII].feed(lo.printable, valid_positions(at, end, 1), ascii);
    scanners[ASCII].feed(hi.printable, valid_positions(at + 64, end, 1), ascii);
    const std::uint64_t c_lo = wide_chars(in, at, lo, (hi.zero & 1) != 0);
    const std::uint64_t c_hi = wide_chars(in, at + 64, hi, in.is_zero(at + 128));
    const std::uint64_t evens =
        string_runs::pack_even_bits(c_lo) | (string_runs::pack_even_bits(c_hi) << 32);
    const std::uint64_t odds =
        string_runs::pack_even_bits(c_lo >> 1) | (string_runs::pack_even_bits(c_hi >> 1) << 32);
    scanners[WIDE_EVEN].feed(evens, valid_positions(at, end, 2), even);
    scanners[WIDE_ODD].feed(odds, valid_positions(at + 1, end, 2), odd);
  }
  for (std::size_t s = 0; s < STREAM_COUNT; ++s) finish_part(scanners[s], part[s]);
  return part;
}

// Merges the chunk parts of one stream in chunk order, closing the runs that cross chunks.
class StreamMerger {
 public:
  StreamMerger(const Input& in, Stream stream, StringSlots& slots)
      : in_(in), stream_(stream), slots_(slots) {}

  void add(const StreamPart& part, std::uint64_t chunk_begin) {
    if (part.positions == 0) return;
    if (part.full) {
      if (open_length_ == 0) open_start_ = Input::offset_of(stream_, chunk_begin, 0);
      open_length_ += part.lead;
      return;
    }
    if (open_length_ > 0) {
      close(open_start_, open_length_ + part.lead);
    } else if (part.lead > 0) {
      close(Input::offset_of(stream_, chunk_begin, 0), part.lead);
    }
    open_length_ = 0;
    count_ += part.count;
    for (std::size_t i = 0; i < part.best.size(); ++i) {
      const LocalBest& b = part.best[i];
      if (!b.occupied) continue;
      const std::size_t slot = part.first_slot + i;
      const StringSlot& current = slots_.at(slot);
      if (current.occupied && !(b.score > current.score)) continue;
      slots_.offer(slot, b.score, b.offset, in_.text(stream_, b.offset, b.chars, scratch_));
    }
    if (part.trail_length > 0) {
      open_start_ = Input::offset_of(stream_, chunk_begin, part.trail_start);
      open_length_ = part.trail_length;
    }
  }

  std::uint64_t finish() {
    if (open_length_ > 0) close(open_start_, open_length_);
    open_length_ = 0;
    return count_;
  }

 private:
  void close(std::uint64_t offset, std::uint64_t length) {
    if (length >= 6) ++count_;
    if (length >= 8)
      string_quality(in_.size(), offset, in_.text(stream_, offset, length, scratch_), slots_);
  }

  const Input& in_;
  Stream stream_;
  StringSlots& slots_;
  std::uint64_t open_start_ = 0;
  std::uint64_t open_length_ = 0;
  std::uint64_t count_ = 0;
  std::array<char, CANDIDATE_MAX_CHARS> scratch_{};
};

}  // namespace

namespace detail {

StringScan extract_strings_in_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_bytes,
                                     const platform::StopRequest& stop) {
  StringScan out;
  if (bytes.empty()) return out;
  chunk_bytes = std::max<std::size_t>(SUPERBLOCK, chunk_bytes / SUPERBLOCK * SUPERBLOCK);
  const Input in(bytes);
  const std::size_t chunks = (bytes.size() + chunk_bytes - 1) / chunk_bytes;
  const auto chunk_begin = [&](std::size_t c) {
    return static_cast<std::uint64_t>(c) * chunk_bytes;
  };
  const std::vector<ChunkPart> parts = platform::pool::parallel_map(chunks, [&](std::size_t c) {
    if (stop.requested()) return ChunkPart{};
    return scan_chunk(in, chunk_begin(c),
                      std::min<std::uint64_t>(chunk_begin(c) + chunk_bytes, bytes.size()));
  });
  if (stop.requested()) return out;
  auto slots = std::make_unique<StringSlots>();
  for (Stream s : {ASCII, WIDE_EVEN, WIDE_ODD}) {
    StreamMerger merger(in, s, *slots);
    for (std::size_t c = 0; c < chunks; ++c) merger.add(parts[c][s], chunk_begin(c));
    out.string_count += merger.finish();
  }
  out.strings = emit_strings(*slots);
  return out;
}

}  // namespace detail

StringScan extract_strings(std::span<const std::uint8_t> bytes, const platform::StopRequest& stop) {
  return detail::extract_strings_in_chunks(bytes, DEFAULT_CHUNK_BYTES, stop);
}

}  // namespace morvale::analysis