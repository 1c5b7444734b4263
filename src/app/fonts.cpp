#include "app/fonts.hpp"

#include <array>
#include <span>

#include "assets/font_bytes.hpp"

namespace morvale::app {

namespace {

// Every size in points that the panels, the overlay and the theme's text styles use.
constexpr std::array<float, 16> PROPORTIONAL_SIZES = {11,    11.5f, 12, 12.5f, 13, 13.5f, 14, 15,
                                                      15.5f, 17,    20, 22,    26, 27,    28, 32};
constexpr std::array<float, 7> MONOSPACE_SIZES = {10.5f, 11, 11.5f, 12, 12.5f, 13, 14};

// Latin with its extensions, general punctuation (— · …), arrows (→), the minus sign and the
// replacement character.
constexpr ImWchar GLYPH_RANGES[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF,
                                    0x2212, 0x2212, 0xFFFD, 0xFFFD, 0};

ImFont* add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> bytes, float pixels) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes are compiled in
  config.OversampleH = 2;
  config.OversampleV = 1;
  // ImGui takes a non-const pointer but does not write through it when it does not own the data.
  void* data = const_cast<std::uint8_t*>(bytes.data());
  return atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), pixels, &config,
                                    GLYPH_RANGES);
}

float distance(float a, float b) { return a > b ? a - b : b - a; }

}  // namespace

void UiFonts::load(ImFontAtlas& atlas, float pixel_ratio) {
  atlas.Clear();
  entries_.clear();
  const float ratio = pixel_ratio > 0.0f ? pixel_ratio : 1.0f;
  // The body font first: ImGui's default font is the atlas's first.
  entries_.push_back({FontFamily::Proportional, BODY_SIZE,
                      add_font(atlas, assets::sans_font_bytes(), BODY_SIZE * ratio)});
  for (float size : PROPORTIONAL_SIZES) {
    if (size == BODY_SIZE) continue;
    entries_.push_back(
        {FontFamily::Proportional, size, add_font(atlas, assets::sans_font_bytes(), size * ratio)});
  }
  for (float size : MONOSPACE_SIZES)
    entries_.push_back(
        {FontFamily::Monospace, size, add_font(atlas, assets::mono_font_bytes(), size * ratio)});
}

ImFont* UiFonts::get(FontFamily family, float size) const {
  const Entry* best = nullptr;
  for (const Entry& entry : entries_) {
    if (entry.family != family) continue;
    if (!best || distance(entry.size, size) < distance(best->size, size)) best = &entry;
  }
  return best ? best->font : nullptr;
}

}  // namespace morvale::app