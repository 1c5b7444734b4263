/*
 * Picks a structure reader for a buffer by its leading bytes. Executables (PE, ELF, Mach-O,
 * universal) are tried first, then containers (ar archive, zip, OLE), then a text test, with an
 * unknown binary as the fallback. Each reader runs inside attempt, so a thrown exception counts as
 * a miss. A PE, ELF or zip miss lets later tests in its group run, while a matched Mach-O,
 * universal or archive magic settles its group: if that reader fails, the group yields nothing and
 * detection moves to the next stage.
 */
#include "detail/formats/detect.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"

namespace morvale::analysis {

namespace {

constexpr std::size_t TEXT_TEST_BYTES = 65'536;
constexpr std::array<std::uint8_t, 4> ELF_MAGIC = {0x7F, 'E', 'L', 'F'};
constexpr std::array<std::uint8_t, 4> FAT_MAGIC = {0xCA, 0xFE, 0xBA, 0xBE};
constexpr std::array<std::uint8_t, 8> ARCHIVE_MAGIC = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
constexpr std::array<std::uint8_t, 8> OLE_MAGIC = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

template <std::size_t N>
bool starts_with(Bytes bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

bool is_macho_magic(Bytes bytes) {
  if (bytes.size() < 4) return false;
  // The first four bytes are read big-endian and compared against both byte orders of the 32- and
  // 64-bit magics.
  const std::uint32_t m = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                          (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return m == 0xFEEDFACE || m == 0xFEEDFACF || m == 0xCEFAEDFE || m == 0xCFFAEDFE;
}

// One contained reader attempt: any fault inside it means "not this format", and whatever it had
// built is dropped with it.
template <typename Reader>
std::optional<StructureInfo> attempt(Reader&& reader) {
  try {
    return reader();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<StructureInfo> read_executable(Bytes bytes, const std::string& ext,
                                             const platform::StopRequest& stop) {
  if (bytes.size() >= 64 && bytes[0] == 'M' && bytes[1] == 'Z') {
    if (auto pe = attempt([&] { return read_pe(bytes, ext, stop); })) return pe;
  }
  if (bytes.size() < 4) return std::nullopt;
  if (starts_with(bytes, ELF_MAGIC)) {
    if (auto elf = attempt([&] { return read_elf(bytes, stop); })) return elf;
  }
  if (is_macho_magic(bytes)) {
    return attempt([&] { return read_macho_file(bytes, stop); });
  }
  if (bytes.size() >= 8 && starts_with(bytes, FAT_MAGIC)) {
    return attempt([&] { return read_universal(bytes, stop); });
  }
  return std::nullopt;
}

std::optional<StructureInfo> read_container(Bytes bytes, const std::string& ext,
                                            const platform::StopRequest& stop) {
  if (bytes.size() < 8) return std::nullopt;
  if (starts_with(bytes, ARCHIVE_MAGIC)) {
    return attempt([&] { return std::optional(read_static_archive(bytes, stop)); });
  }
  // 22 bytes is the size of a zip end-of-central-directory record, so anything shorter skips the
  // zip reader.
  if (bytes.size() >= 22) {
    if (auto zip = attempt([&] { return read_zip(bytes, ext, stop); })) return zip;
  }
  // OLE is recognised by its magic alone, with no reader run, and gets only a label from the
  // extension.
  if (starts_with(bytes, OLE_MAGIC)) return new_structure(Family::Ole, ole_label(ext));
  return std::nullopt;
}

}  // namespace

bool looks_like_text(Bytes bytes) {
  // Only the first 64 KiB are sampled, and text must be strictly above 95 %: of 1,000 bytes, 951
  // text bytes pass and 950 do not. An empty buffer gives 0 > 0 and is not text.
  const std::size_t m = std::min(bytes.size(), TEXT_TEST_BYTES);
  const auto text = static_cast<double>(count_text_bytes(bytes.first(m)));
  return text > static_cast<double>(m) * 0.95;
}

StructureInfo detect_structure(Bytes bytes, std::string_view name,
                               const platform::StopRequest& stop) {
  // The extension only shapes labels and is passed to the PE and zip readers; the content decides
  // the family.
  const std::string ext = lowercase_extension(name);
  if (auto info = read_executable(bytes, ext, stop)) return std::move(*info);
  if (auto info = read_container(bytes, ext, stop)) return std::move(*info);
  if (looks_like_text(bytes)) return new_structure(Family::Text, text_label(ext));
  return new_structure(Family::Unknown, "binary file");
}

}  // namespace morvale::analysis
