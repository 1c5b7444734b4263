/*
 * Small constructors and name helpers shared by the format readers. new_structure and
 * new_region_span copy borrowed text into owned strings inside the result values.
 * lowercase_extension reduces a file name to its lower-cased extension, and family_name gives each
 * Family its text name, which fmt_family appends to a sink.
 */
#include "detail/formats/structure.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace morvale::analysis {

StructureInfo new_structure(Family family, std::string_view label) {
  StructureInfo s;
  s.family = family;
  s.kind_label = std::string(label);
  return s;
}

RegionSpan new_region_span(std::string_view name, RegionKind kind, std::uint64_t offset,
                           std::uint64_t size) {
  return RegionSpan{std::string(name), offset, size, kind};
}

std::string lowercase_extension(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  const std::string_view component =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (component.empty() || component == "..") return {};
  const auto dot = component.rfind('.');
  // A dot at position 0 marks a dot-file: "dir/.profile" gives an empty answer, while "Setup.EXE"
  // gives "exe" from the text after its last dot.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = component.substr(dot + 1);
  // ASCII lower-cases the same under the full mapping; skipping ICU matters for ZIPs of many
  // entries.
  if (std::ranges::all_of(extension, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return platform::unicode::ascii_lower(extension);
  }
  return platform::unicode::to_lower(extension);
}

std::string_view family_name(Family family) {
  switch (family) {
    case Family::Pe: return "Pe";
    case Family::Elf: return "Elf";
    case Family::MachO: return "MachO";
    case Family::Universal: return "Universal";
    case Family::Archive: return "Archive";
    case Family::Zip: return "Zip";
    case Family::Ole: return "Ole";
    case Family::Folder: return "Folder";
    case Family::Text: return "Text";
    case Family::Unknown: return "Unknown";
  }
  // Reached only by a value outside the listed enumerators, which still gets the Unknown name.
  return "Unknown";
}

void fmt_family(Family family, std::string& sink) { sink += family_name(family); }

}  // namespace morvale::analysis
