// Writes one seed file per synthetic fixture: fuzz_make_seeds DETECT_DIR BYTES_DIR PAINT_DIR.
// The detect_structure corpus carries the name in front of the bytes, as that target reads it;
// the paint corpus carries the seven settings bytes, chosen so that the fixtures together meet
// every style, palette, aspect, mat and size. The bombs (many entries naming one long string)
// seed the two analysis corpora only.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/bomb_builder.hpp"
#include "support/fixtures.hpp"

namespace {

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Small enough for the fuzzers to run through many times a second, large enough to pass the
// readers' 4,096-span limit.
std::vector<morvale::testing::Fixture> bomb_seeds() {
  using namespace morvale::testing;
  using morvale::analysis::Family;
  return {{"bomb-elf-needed", elf_needed_bomb(5'000, 4095), Family::Elf},
          {"bomb-elf-needed-distinct", elf_needed_bomb(5'000, 64, 4'200), Family::Elf},
          {"bomb-elf-sections", elf_section_bomb(5'000, 256), Family::Elf},
          {"bomb-zip-names", zip_name_bomb(5'000, 64), Family::Zip},
          {"bomb-archive-members", archive_member_bomb(5'000), Family::Archive}};
}

void write_named(const std::filesystem::path& dir, const morvale::testing::Fixture& f) {
  std::vector<std::uint8_t> named;
  named.push_back(static_cast<std::uint8_t>(f.name.size()));
  named.insert(named.end(), f.name.begin(), f.name.end());
  named.insert(named.end(), f.bytes.begin(), f.bytes.end());
  write(dir / f.name, named);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DETECT_DIR BYTES_DIR PAINT_DIR\n");
    return 2;
  }
  const std::filesystem::path detect_dir = argv[1], bytes_dir = argv[2], paint_dir = argv[3];
  std::filesystem::create_directories(detect_dir);
  std::filesystem::create_directories(bytes_dir);
  std::filesystem::create_directories(paint_dir);
  unsigned n = 0;
  for (const auto& f : morvale::testing::all_fixtures()) {
    // style (5 values), palette (7), aspect x mat x size (3 x 2 x 17), variation (4 bytes).
    std::vector<std::uint8_t> painted = {static_cast<std::uint8_t>(n % 5),
                                         static_cast<std::uint8_t>(n % 7),
                                         static_cast<std::uint8_t>((n * 37) % 204),
                                         static_cast<std::uint8_t>(n),
                                         0,
                                         0,
                                         0};
    painted.insert(painted.end(), f.bytes.begin(), f.bytes.end());
    write(paint_dir / f.name, painted);
    ++n;
    write_named(detect_dir, f);
    write(bytes_dir / f.name, f.bytes);
  }
  for (const auto& f : bomb_seeds()) {
    write_named(detect_dir, f);
    write(bytes_dir / f.name, f.bytes);
  }
  return 0;
}
