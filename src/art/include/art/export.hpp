#pragma once
// The exported PNG: the artwork's pixels with the five text chunks that trace it back to its
// source and settings.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "analysis/types.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"
#include "render/png_encode.hpp"

namespace morvale::art {

// Title, Software, Source, Source SHA-256 and the settings text, in that order. The settings
// text holds the resolved style but the palette as chosen ("auto" stays "auto").
render::PngTexts export_texts(const analysis::Analysis& analysis, ArtSettings settings);

// The PNG bytes of a finished artwork with its five text chunks, or the encoder's message.
std::expected<std::vector<std::uint8_t>, std::string> export_png(const render::Canvas& canvas,
                                                                 const analysis::Analysis& analysis,
                                                                 ArtSettings settings);

}  // namespace morvale::art