/*
 * Derives the default export file name and the folder an export dialog starts in. export_file_name
 * turns the file's display name into a slug, trims and lower-cases it, then appends "-morvale-",
 * the resolved style and any non-zero variation. dialog_start_folder picks the folder beside the
 * source, and first_writable_folder picks the first usable candidate. with_png_extension adds
 * ".png" only when the chosen name has no extension.
 */
#include "app/panels/export_naming.hpp"

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/auto_style.hpp"
#include "platform/unicode.hpp"

namespace morvale::app {

std::string export_slug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each code point that is not a letter or digit becomes one '-', so "My App.exe" gives
  // "My-App-exe". Runs of dashes are not merged.
  for (const char32_t c : platform::unicode::decode_utf8_lossy(text)) {
    if (platform::unicode::is_alphabetic(c) || platform::unicode::is_numeric(c)) {
      platform::unicode::append_utf8(out, c);
    } else {
      out.push_back('-');
    }
  }
  return out;
}

std::string export_file_name(const analysis::Analysis& analysis, const art::ArtSettings& settings) {
  const art::Style style = art::resolve_style(analysis, settings.style);
  const std::string slug = export_slug(analysis::display_name(analysis));
  // A slug made only of dashes leaves an empty stem, so the name then starts with "-morvale-".
  const std::size_t first = slug.find_first_not_of('-');
  std::string trimmed;
  if (first != std::string::npos) {
    // For "--ab-c-", first is 2 and last is 5, so 5 - 2 + 1 = 4 characters are kept: "ab-c".
    trimmed = slug.substr(first, slug.find_last_not_of('-') - first + 1);
  }
  std::string name = platform::unicode::to_lower(trimmed);
  name += "-morvale-";
  name += art::style_text(style);
  if (settings.variation != 0) {
    name += '-';
    name += std::to_string(settings.variation);
  }
  return name;
}

std::optional<std::filesystem::path> dialog_start_folder(
    const std::optional<std::filesystem::path>& source_path) {
  if (!source_path) return std::nullopt;
  // A folder given with a trailing separator starts beside that folder, not inside it.
  std::filesystem::path path = *source_path;
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  // A root or empty path has no parent to start in, so the dialog's own default is used.
  if (!path.has_relative_path()) return std::nullopt;  // a root or nothing: no parent
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

std::optional<std::filesystem::path> first_writable_folder(
    std::span<const std::optional<std::filesystem::path>> candidates,
    const std::function<bool(const std::filesystem::path&)>& can_write) {
  std::optional<std::filesystem::path> last_present;
  for (const std::optional<std::filesystem::path>& folder : candidates) {
    // Absent and empty candidates are skipped. A present but unwritable folder is kept as a
    // fallback, so the result is the first writable folder, else the last present one, else
    // nullopt.
    if (!folder || folder->empty()) continue;
    if (can_write(*folder)) return folder;
    last_present = folder;
  }
  return last_present;
}

std::filesystem::path with_png_extension(std::filesystem::path chosen) {
  const std::string name = chosen.filename().string();
  if (name.empty() || name == "." || name == "..") return chosen;
  const std::size_t dot = name.rfind('.');
  // A dot at index 0, as in ".config", counts as no extension, so that name gets ".png" as well. A
  // name like "a.txt" is left as it is.
  if (dot == std::string::npos || dot == 0) chosen += ".png";
  return chosen;
}

}  // namespace morvale::app
