// reader_dump elf|zip|ar FILE: what our format readers see in a file, before the analysis
// measures and normalises it, one tab-separated line per item, for compare_readers.py to set
// beside what readelf, ar and Python's zipfile see.
//   elf:  "section INDEX TYPE OFFSET SIZE NAME" (NAME "-" when the file has no name table),
//         "segment TYPE OFFSET VADDR FILESZ FLAGS", "needed NAME"
//   zip:  "entry OFFSET METHOD NAME" in the reader's order (by local-header offset)
//   ar:   "member OFFSET SIZE NAME", one per region after the archive header
// Numbers are decimal; a byte of a name outside printable ASCII, a backslash and a tab are
// written as \xNN. Status 2 when the reader does not take the file, 1 when it cannot be read.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "detail/exe/elf_parser.hpp"
#include "detail/formats/readers.hpp"
#include "detail/formats/zip.hpp"
#include "platform/mapped_file.hpp"

namespace {

using namespace morvale;

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(ch);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

using U64 = unsigned long long;

int dump_elf(std::span<const std::uint8_t> bytes) {
  const auto image = analysis::exe::parse_elf(bytes);
  if (!image) return 2;
  for (std::size_t i = 0; i < image->sections.size(); ++i) {
    const auto& s = image->sections[i];
    std::printf("section\t%zu\t%u\t%llu\t%llu\t%s\n", i, s.type, U64{s.offset}, U64{s.size},
                s.name ? escaped(*s.name).c_str() : "-");
  }
  for (const auto& s : image->segments) {
    std::printf("segment\t%u\t%llu\t%llu\t%llu\t%u\n", s.type, U64{s.offset}, U64{s.vaddr},
                U64{s.filesz}, s.flags);
  }
  for (const std::string_view name : image->needed)
    std::printf("needed\t%s\n", escaped(name).c_str());
  return 0;
}

int dump_zip(std::span<const std::uint8_t> bytes) {
  const auto directory = analysis::read_zip_directory(bytes);
  if (!directory) return 2;
  for (const auto& e : directory->entries) {
    std::printf("entry\t%llu\t%u\t%s\n", U64{e.offset}, unsigned{e.method},
                escaped(e.name).c_str());
  }
  return 0;
}

int dump_archive(std::span<const std::uint8_t> bytes) {
  const std::string_view magic = "!<arch>\n";
  if (bytes.size() < magic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), magic.size()) != magic) {
    return 2;
  }
  const analysis::StructureInfo info = analysis::read_static_archive(bytes);
  for (std::size_t i = 1; i < info.regions.size(); ++i) {
    const auto& r = info.regions[i];
    std::printf("member\t%llu\t%llu\t%s\n", U64{r.offset}, U64{r.size}, escaped(r.name).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: reader_dump elf|zip|ar FILE\n", stderr);
    return 1;
  }
  const std::string_view kind = argv[1];
  const auto bytes = platform::read_whole_file(argv[2]);
  if (!bytes) {
    std::fprintf(stderr, "reader_dump: %s\n", bytes.error().c_str());
    return 1;
  }
  if (kind == "elf") return dump_elf(*bytes);
  if (kind == "zip") return dump_zip(*bytes);
  if (kind == "ar") return dump_archive(*bytes);
  std::fputs("usage: reader_dump elf|zip|ar FILE\n", stderr);
  return 1;
}
