// Writes the program icon (the logo at 256, 48, 32 and 16 pixels) as a .ico file for the Windows
// resources: morvale_make_icon OUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "logo/logo.hpp"

namespace {

// Little-endian writes, as the icon format stores its numbers: put16(0x1234) appends 0x34 then
// 0x12, and put32 is two put16 calls, low half first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One icon image: a 32-bit bottom-up DIB with its (all-visible) AND mask.
std::vector<std::uint8_t> dib(std::uint32_t n) {
  const std::vector<std::uint8_t> rgba = morvale::logo::paint_logo(n);
  // Each mask row holds one bit per pixel, rounded up to whole 32-bit words: n = 48 gives 2 words,
  // so 8 bytes, and n = 16 gives 4 bytes.
  const std::uint32_t mask_row = ((n + 31) / 32) * 4;
  std::vector<std::uint8_t> out;
  // The ten header fields that follow add up to 40 bytes, the same value written as the header's
  // own length.
  put32(out, 40);
  put32(out, n);
  put32(out, n * 2);  // colour and mask
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, n * n * 4 + mask_row * n);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Rows are written from the last to the first, because the image is stored bottom-up, and each
  // pixel's RGBA from paint_logo is reordered to BGRA.
  for (std::uint32_t y = n; y-- > 0;) {
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  out.insert(out.end(), static_cast<std::size_t>(mask_row) * n, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::uint32_t sizes[] = {256, 48, 32, 16};
  std::vector<std::vector<std::uint8_t>> images;
  for (std::uint32_t n : sizes) images.push_back(dib(n));
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);
  put16(file, static_cast<std::uint32_t>(images.size()));
  // Image data starts after the 6-byte file header and one 16-byte entry per image: 6 + 16 * 4 =
  // 70 for the first image, and each later offset adds the sizes of the images before it.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Width and height fields are one byte each, so 256 cannot be stored and is written as 0.
    file.push_back(static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]));
    file.push_back(static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]));
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // Images are appended in the same order as their entries, which is why the running offsets
  // match.
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // Exit code 0 only if every byte was written and the close succeeded; a failed open, write or
  // close gives 1, and a wrong argument count gives 2.
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
