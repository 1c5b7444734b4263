// morvale-icons OUT_DIR NAME: paints the logo at the desktop's icon sizes and writes
// OUT_DIR/NxN/apps/NAME.png for each (the layout of the hicolor theme). Run by the build, so the
// installed icons are the logo painter's own pixels and no image file is kept in the sources.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "logo/logo.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256, 512};

// One straight-alpha RGBA PNG of the logo at n × n pixels; an empty text on success.
std::string write_icon(const fs::path& file, std::uint32_t n) {
  const std::vector<std::uint8_t> rgba = morvale::logo::paint_logo(n);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = n;
  image.height = n;
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::string reason = image.message;
    png_image_free(&image);
    return reason.empty() ? "cannot write the PNG" : reason;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: morvale-icons OUT_DIR NAME\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::string name = argv[2];
  for (const std::uint32_t n : ICON_SIZES) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const fs::path folder = root / size / "apps";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "morvale-icons: cannot create %s: %s\n", folder.c_str(),
                   ec.message().c_str());
      return 1;
    }
    const fs::path file = folder / (name + ".png");
    if (const std::string error = write_icon(file, n); !error.empty()) {
      std::fprintf(stderr, "morvale-icons: %s: %s\n", file.c_str(), error.c_str());
      fs::remove(file, ec);
      return 1;
    }
  }
  return 0;
}
