/*
 * Turns settings, sizes and file names into the strings the controls show: export sizes, style
 * names and hints, palette combo text, variation labels, headings and path labels. For Auto, a
 * style hint resolves the style against the current analysis when there is one, so the text names
 * the style that was picked. Variation stepping stops at both ends of the uint32 range instead of
 * wrapping. A path label keeps only the path's last real component, converts it from the
 * platform's native text to UTF-8 and passes it through shown_name.
 */
#include "app/panels/controls_text.hpp"

#include <limits>

#include "art/auto_style.hpp"
#include "platform/message_text.hpp"
#include "platform/unicode.hpp"

namespace morvale::app {

std::string export_size_label(std::uint64_t long_side) {
  std::string label = export_size_text(long_side);
  // Only a long side equal to art::PRINT_LONG_SIDE gets the suffix; any other value reads just "N
  // px".
  if (long_side == art::PRINT_LONG_SIDE) label += " (print)";
  return label;
}

std::string export_size_text(std::uint64_t long_side) { return std::to_string(long_side) + " px"; }

std::string_view style_name(art::Style style) { return art::STYLE_SETTING.choice(style).label; }

std::string_view style_description(art::Style style) {
  for (const StyleDescription& entry : STYLE_DESCRIPTIONS) {
    if (entry.style == style) return entry.text;
  }
  // A style that is not in the table gets the first entry's text instead of nothing.
  return STYLE_DESCRIPTIONS[0].text;
}

std::string style_hint(const analysis::Analysis* analysis, art::Style style) {
  if (style != art::Style::Auto) return std::string(style_description(style));
  // Without an analysis, Auto cannot be resolved, so its generic description is shown instead.
  if (analysis == nullptr) return std::string(style_description(art::Style::Auto));
  return chosen_style_hint(art::resolve_style(*analysis, art::Style::Auto));
}

std::string chosen_style_hint(art::Style chosen) {
  return "The binary chose " + std::string(style_name(chosen)) + ". " +
         std::string(style_description(chosen));
}

std::string palette_combo_text(art::PaletteChoice choice, const std::string* built_name) {
  // Only Auto with a built palette name shows that name after the dash; every other case uses the
  // setting's fixed label.
  if (choice == art::PaletteChoice::Auto && built_name != nullptr) {
    return "Auto \u2014 " + *built_name;
  }
  return std::string(art::PALETTE_SETTING.choice(choice).label);
}

std::string variation_label(std::uint32_t variation) {
  if (variation == 0) return "No. 0 \u00b7 canonical";
  return "No. " + std::to_string(variation);
}

std::uint32_t variation_down(std::uint32_t variation) {
  // Stops at 0 instead of wrapping round to the maximum.
  return variation > 0 ? variation - 1 : variation;
}

std::uint32_t variation_up(std::uint32_t variation) {
  // Stops at the uint32 maximum instead of wrapping round to 0.
  return variation < std::numeric_limits<std::uint32_t>::max() ? variation + 1 : variation;
}

std::string heading_text(std::string_view title) { return platform::unicode::to_upper(title); }

namespace {

#ifdef _WIN32
// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
std::string native_text(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    // A high surrogate followed by a low one combines into one code point: 0xD83D then 0xDE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        platform::unicode::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    platform::unicode::append_utf8(out, unit);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}
#else
std::string native_text(const std::string& text) { return platform::unicode::sanitise_utf8(text); }
#endif

}  // namespace

std::string shown_name(std::string_view name) {
  return platform::escape_for_message(platform::unicode::sanitise_utf8(name));
}

std::string path_label(const std::filesystem::path& path) {
  std::filesystem::path trimmed = path;
  // "tools/" names the folder "tools", as "tools" does.
  while (trimmed.has_relative_path() && trimmed.filename().empty()) trimmed = trimmed.parent_path();
  const std::filesystem::path name = trimmed.filename();
  // A path with no usable last component, such as a root, "." or "..", is shown whole instead of
  // as an empty name.
  if (name.empty() || name == "." || name == "..") return shown_name(native_text(path.native()));
  return shown_name(native_text(name.native()));
}

}  // namespace morvale::app
