#pragma once
// The fixed texts and the small rules of the controls panel, apart from its widgets.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/types.hpp"
#include "art/settings.hpp"

namespace morvale::app {

// The muted line under the style chips, for each style of art::STYLE_SETTING; the chips, the
// palette entries and the aspect chips show the table's labels.
struct StyleDescription {
  art::Style style;
  std::string_view text;
};
inline constexpr std::array<StyleDescription, 5> STYLE_DESCRIPTIONS = {{
    {art::Style::Auto, "Let the binary choose its own style"},
    {art::Style::Flux,
     "The file laid out on a Hilbert curve; strands flow along its entropy landscape"},
    {art::Style::Orbit,
     "Sections around a circle; recurring sequences become chords; libraries orbit"},
    {art::Style::Strata, "Byte spectra of consecutive slices, stacked like a mountain range"},
    {art::Style::Mosaic, "Area-true tiling of the file; each tile's texture follows its bytes"},
}};

// "{} px", and "{} px (print)" for the print size (the list label alone carries the suffix).
std::string export_size_label(std::uint64_t long_side);
// The combo box's shown text: "{} px" whatever the size.
std::string export_size_text(std::uint64_t long_side);

std::string_view style_name(art::Style style);
std::string_view style_description(art::Style style);

// The muted line under the style chips. `analysis` may be null.
std::string style_hint(const analysis::Analysis* analysis, art::Style style);
// "The binary chose {}. {}" for the style Auto resolved to.
std::string chosen_style_hint(art::Style chosen);

// The palette combo box's shown text; `built_name` is the built palette's name when an analysis
// exists.
std::string palette_combo_text(art::PaletteChoice choice, const std::string* built_name);

// "No. 0 · canonical" or "No. {}".
std::string variation_label(std::uint32_t variation);
std::uint32_t variation_down(std::uint32_t variation);
std::uint32_t variation_up(std::uint32_t variation);

// Full Unicode upper case of a section title ("Style" → "STYLE").
std::string heading_text(std::string_view title);

// A name from outside (a file's name, a program's) as one line of panel text: ill-formed bytes
// become U+FFFD, control characters are escaped as in messages ("two\nlines").
std::string shown_name(std::string_view name);

// The file name of a path as text (unpaired surrogates and ill-formed bytes become U+FFFD,
// control characters escaped), the whole path when it has no file name.
std::string path_label(const std::filesystem::path& path);

}  // namespace morvale::app