#pragma once
// The five text chunks that trace an exported PNG back to its source and settings.
#include "analysis/types.hpp"
#include "art/png_export.hpp"
#include "art/settings.hpp"

namespace morvale {

// Title, Software, Source, Source SHA-256 and the settings text, in that order. The settings
// text holds the resolved style but the palette as chosen ("auto" stays "auto").
PngTexts export_texts(const Analysis& analysis, ArtSettings settings);

}  // namespace morvale
