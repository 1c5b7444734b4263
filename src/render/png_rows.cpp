#include "detail/png_rows.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/pool.hpp"

namespace morvale::render {

namespace {

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// |v| of a filtered byte read as a signed number.
inline std::uint32_t magnitude(std::uint8_t v) {
  const int s = static_cast<std::int8_t>(v);
  return static_cast<std::uint32_t>(s < 0 ? -s : s);
}

}  // namespace

void filter_row(PngFilter type, std::span<const std::uint8_t> row,
                std::span<const std::uint8_t> prev, std::size_t bpp, std::span<std::uint8_t> out) {
  const std::size_t n = row.size();
  const bool has_prev = !prev.empty();
  const std::size_t head = std::min(bpp, n);
  switch (type) {
    case PngFilter::None: std::copy(row.begin(), row.end(), out.begin()); return;
    case PngFilter::Sub:
      for (std::size_t i = 0; i < head; ++i) out[i] = row[i];
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      return;
    case PngFilter::Up:
      if (!has_prev) {
        std::copy(row.begin(), row.end(), out.begin());
        return;
      }
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
      return;
    case PngFilter::Average:
      for (std::size_t i = 0; i < head; ++i) {
        const unsigned up = has_prev ? prev[i] : 0u;
        out[i] = static_cast<std::uint8_t>(row[i] - (up >> 1));
      }
      for (std::size_t i = bpp; i < n; ++i) {
        const unsigned up = has_prev ? prev[i] : 0u;
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + up) >> 1));
      }
      return;
    case PngFilter::Paeth:
      if (!has_prev) {  // with a zero row above, Paeth predicts the left neighbour, as Sub does
        filter_row(PngFilter::Sub, row, prev, bpp, out);
        return;
      }
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
      }
      return;
  }
}

namespace {

struct FilterCosts {
  std::array<std::uint64_t, 5> sum{};
};

// Sums of magnitudes of all five filters in one pass, branch-free so that the compiler can keep
// it in vector registers. a is the byte to the left, b the byte above, c above-left; the first
// pixel of a row, whose left neighbours are zero, is handled by the caller.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void add_costs(const std::uint8_t* __restrict x, const std::uint8_t* __restrict a,
               const std::uint8_t* __restrict b, const std::uint8_t* __restrict c, std::size_t n,
               FilterCosts& costs) {
  // 32-bit partial sums stay exact for 2^24 bytes (each magnitude is at most 128).
  constexpr std::size_t block = std::size_t{1} << 24;
  for (std::size_t start = 0; start < n; start += block) {
    const std::size_t end = std::min(n, start + block);
    std::uint32_t none = 0, sub = 0, up = 0, avg = 0, pae = 0;
    for (std::size_t i = start; i < end; ++i) {
      const int xi = x[i], ai = a[i], bi = b[i], ci = c[i];
      const int pa = bi > ci ? bi - ci : ci - bi;
      const int pb = ai > ci ? ai - ci : ci - ai;
      const int pcs = ai + bi - 2 * ci;
      const int pc = pcs < 0 ? -pcs : pcs;
      const int pred = (pa <= pb && pa <= pc) ? ai : (pb <= pc ? bi : ci);
      none += magnitude(static_cast<std::uint8_t>(xi));
      sub += magnitude(static_cast<std::uint8_t>(xi - ai));
      up += magnitude(static_cast<std::uint8_t>(xi - bi));
      avg += magnitude(static_cast<std::uint8_t>(xi - ((ai + bi) >> 1)));
      pae += magnitude(static_cast<std::uint8_t>(xi - pred));
    }
    costs.sum[0] += none;
    costs.sum[1] += sub;
    costs.sum[2] += up;
    costs.sum[3] += avg;
    costs.sum[4] += pae;
  }
}

PngFilter cheapest(const FilterCosts& costs) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < costs.sum.size(); ++k) {
    if (costs.sum[k] < costs.sum[best]) best = k;
  }
  return static_cast<PngFilter>(best);
}

PngFilter choose_row_filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prev,
                            std::size_t bpp, std::vector<std::uint8_t>& zeros) {
  if (prev.empty()) {
    // The row above the first one counts as zeros.
    zeros.assign(row.size(), 0);
    prev = zeros;
  }
  const std::size_t head = std::min(bpp, row.size());
  FilterCosts costs;
  static constexpr std::array<std::uint8_t, 8> nothing{};  // no pixel has more than 8 bytes
  add_costs(row.data(), nothing.data(), prev.data(), nothing.data(), head, costs);
  add_costs(row.data() + head, row.data(), prev.data() + head, prev.data(), row.size() - head,
            costs);
  return cheapest(costs);
}

// Feeds `input` to the stream in pieces zlib's 32-bit counters can take, growing `out` only when
// the room estimated up front runs out.
bool deflate_all(z_stream& zs, std::span<const std::uint8_t> input, int flush, ByteBuffer& out) {
  constexpr std::size_t piece = std::size_t{1} << 30;
  std::size_t done = 0;
  for (;;) {
    const std::size_t take = std::min(piece, input.size() - done);
    const bool last_piece = done + take == input.size();
    zs.next_in = const_cast<Bytef*>(input.data() + done);
    zs.avail_in = static_cast<uInt>(take);
    const int mode = last_piece ? flush : Z_NO_FLUSH;
    for (;;) {
      out.ensure_room(64);
      const std::size_t room = std::min(out.room(), piece);
      zs.next_out = out.end();
      zs.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&zs, mode);
      out.commit(room - zs.avail_out);
      if (rc == Z_STREAM_ERROR) return false;
      if (mode == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) break;
    }
    done += take;
    if (last_piece) return true;
  }
}

struct Band {
  ByteBuffer deflated;
  uLong adler = 0;
  uLong idat_crc = 0;
  std::size_t raw_bytes = 0;
  bool ok = false;
};

struct DeflateStream {
  z_stream zs{};
  bool open = false;
  DeflateStream() {
    // Raw deflate: the zlib header and checksum are written once for the whole image. zlib's
    // fastest level as it comes: Huffman coding alone or runs alone would be faster, but
    // paintings with flat areas grow by up to a fifth; its tunings measured no faster.
    open = deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateStream() {
    if (open) deflateEnd(&zs);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
};

constexpr std::size_t ZLIB_HEADER_BYTES = 2;
constexpr std::size_t ZLIB_TRAILER_BYTES = 4;
// 0x78 0x01: deflate with a 32 KiB window, made at the fastest level.
constexpr std::uint8_t ZLIB_HEADER[ZLIB_HEADER_BYTES] = {0x78, 0x01};
constexpr std::uint8_t IDAT_TYPE[4] = {'I', 'D', 'A', 'T'};

// Room for one band's deflated rows with the stream's header and trailer.
std::size_t band_bound(std::size_t raw_bytes) {
  return deflateBound(nullptr, static_cast<uLong>(raw_bytes)) + 64 + ZLIB_HEADER_BYTES +
         ZLIB_TRAILER_BYTES;
}

// Rows [first, last) made, filtered and deflated. Only the row above and the current one exist as
// 8-bit bytes, in two scratch rows taken in turn.
Band compress_band(const PngRowSource& source, std::size_t row_bytes, std::size_t first,
                   std::size_t last, std::size_t bpp, bool first_band, bool final_band) {
  Band band;
  DeflateStream stream;
  if (!stream.open) return band;
  band.raw_bytes = (last - first) * (row_bytes + 1);
  band.deflated.ensure_room(band_bound(band.raw_bytes));
  if (first_band) band.deflated.append(ZLIB_HEADER);

  std::array<std::vector<std::uint8_t>, 2> scratch{std::vector<std::uint8_t>(row_bytes),
                                                   std::vector<std::uint8_t>(row_bytes)};
  std::vector<std::uint8_t> filtered(row_bytes + 1);
  std::vector<std::uint8_t> zeros;
  std::span<const std::uint8_t> prev;
  if (first > 0) prev = source(first - 1, scratch[1]);
  band.adler = adler32_z(0, nullptr, 0);
  for (std::size_t y = first; y < last; ++y) {
    const std::span<const std::uint8_t> row = source(y, scratch[(y - first) & 1]);
    const PngFilter type = choose_row_filter(row, prev, bpp, zeros);
    filtered[0] = static_cast<std::uint8_t>(type);
    filter_row(type, row, prev, bpp, std::span<std::uint8_t>(filtered).subspan(1));
    band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
    // A sync flush ends each band on a byte boundary without closing the stream, so the bands
    // concatenate into one valid deflate stream; only the last one finishes it.
    const int flush = y + 1 < last ? Z_NO_FLUSH : (final_band ? Z_FINISH : Z_SYNC_FLUSH);
    if (!deflate_all(stream.zs, filtered, flush, band.deflated)) return band;
    prev = row;
  }
  band.idat_crc = crc32_z(crc32_z(0, IDAT_TYPE, sizeof IDAT_TYPE), band.deflated.view().data(),
                          band.deflated.size());
  band.ok = true;
  return band;
}

}  // namespace

PngFilter choose_filter(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prev,
                        std::size_t bpp) {
  std::vector<std::uint8_t> zeros;
  return choose_row_filter(row, prev, bpp, zeros);
}

void ByteBuffer::ensure_room(std::size_t n) {
  if (capacity_ - size_ >= n) return;
  const std::size_t grown = std::max(capacity_ + capacity_ / 2, size_ + n);
  auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
  if (size_ > 0) std::copy(data_.get(), data_.get() + size_, bigger.get());
  data_ = std::move(bigger);
  capacity_ = grown;
}

void ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  ensure_room(bytes.size());
  std::copy(bytes.begin(), bytes.end(), end());
  size_ += bytes.size();
}

std::size_t png_stream_bound(std::size_t row_bytes, std::size_t rows) {
  std::size_t bound = 0;
  for (std::size_t first = 0; first < rows; first += PNG_BAND_ROWS) {
    bound += band_bound(std::min(PNG_BAND_ROWS, rows - first) * (row_bytes + 1));
  }
  return bound;
}

bool compress_png_rows(const PngRowSource& source, std::size_t row_bytes, std::size_t rows,
                       std::size_t bpp, const std::function<void(const PngStreamPiece&)>& sink) {
  if (rows == 0 || row_bytes == 0 || bpp == 0 || bpp > 8) return false;
  const std::size_t bands = (rows + PNG_BAND_ROWS - 1) / PNG_BAND_ROWS;
  // Two bands a worker keep every worker busy while the oldest band waits for its turn.
  const std::size_t in_flight = 2 * static_cast<std::size_t>(platform::pool::workers());
  uLong adler = adler32_z(0, nullptr, 0);
  bool ok = true;
  platform::pool::parallel_in_order(
      bands, in_flight,
      [&](std::size_t b) {
        const std::size_t first = b * PNG_BAND_ROWS;
        const std::size_t last = std::min(rows, first + PNG_BAND_ROWS);
        return compress_band(source, row_bytes, first, last, bpp, b == 0, b + 1 == bands);
      },
      [&](std::size_t b, Band band) {
        ok = ok && band.ok;
        if (!ok) return;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw_bytes));
        if (b + 1 == bands) {
          const std::uint8_t checksum[ZLIB_TRAILER_BYTES] = {
              static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
              static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
          band.deflated.append(checksum);
          band.idat_crc = crc32_z(band.idat_crc, checksum, sizeof checksum);
        }
        sink(PngStreamPiece{band.deflated.view(), static_cast<std::uint32_t>(band.idat_crc)});
      });
  return ok;
}

}  // namespace morvale::render
