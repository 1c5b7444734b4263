#pragma once
// What the three file dialogs are asked and the file name proposed for an export. Pure rules:
// the dialogs themselves are the host's.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/types.hpp"
#include "art/settings.hpp"

namespace morvale::app {

inline constexpr std::string_view OPEN_FILE_TITLE = "Choose an application";
inline constexpr std::string_view OPEN_FOLDER_TITLE = "Choose an application folder";
inline constexpr std::string_view EXPORT_TITLE = "Export artwork";
inline constexpr std::string_view APPLICATIONS_FILTER = "Applications & packages";
inline constexpr std::string_view ALL_FILES_FILTER = "All files";
inline constexpr std::string_view PNG_FILTER = "PNG image";

// The open dialog's first filter, in the order it lists them.
inline constexpr std::array<std::string_view, 28> APPLICATION_EXTENSIONS = {
    "exe",   "dll",  "sys", "ocx",  "cpl", "scr", "efi", "so",  "dylib", "elf",
    "bin",   "apk",  "aab", "xapk", "ipa", "jar", "war", "msi", "msix",  "appx",
    "nupkg", "vsix", "whl", "zip",  "a",   "lib", "o",   "node"};

// Every character that is neither alphabetic nor numeric becomes "-"; runs stay, nothing is
// trimmed. Ill-formed UTF-8 counts as U+FFFD (a separator).
std::string export_slug(std::string_view text);

// "{slug}-morvale-{style}" plus "-{variation}" when it is not 0; the slug is trimmed of "-" and
// lower-cased, the style is the one Auto resolves to.
std::string export_file_name(const analysis::Analysis& analysis, const art::ArtSettings& settings);

// The folder a dialog starts in: the parent of the opened path, when it has a non-empty one.
std::optional<std::filesystem::path> dialog_start_folder(
    const std::optional<std::filesystem::path>& source_path);

// The first candidate present that can_write says can be written into; when none can, the last
// one present (the last resort is offered even so), or nothing.
std::optional<std::filesystem::path> first_writable_folder(
    std::span<const std::optional<std::filesystem::path>> candidates,
    const std::function<bool(const std::filesystem::path&)>& can_write);

// A chosen save path without an extension gets ".png"; any other is kept as chosen ("art." has
// an empty extension, ".art" has none).
std::filesystem::path with_png_extension(std::filesystem::path chosen);

}  // namespace morvale::app