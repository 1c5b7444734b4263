#include <exception>
#include <unordered_map>

#include "detail/exe/pe_parser.hpp"
#include "detail/formats/pe.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// Library names are raw bytes in the file; what we keep must be valid text.
std::string library_text(std::string_view raw) { return platform::unicode::sanitise_utf8(raw); }

std::vector<Library> group_by_library(const PeTables& tables) {
  std::vector<Library> libraries;
  if (tables.imports.empty()) {
    libraries.reserve(tables.libraries.size());
    for (std::string_view name : tables.libraries)
      libraries.push_back(Library{library_text(name), 0});
    return libraries;
  }
  // Keyed by the ASCII-folded name so that grouping stays linear in the number of imports.
  std::unordered_map<std::string, std::size_t> index_of;
  std::string_view last_library;
  std::size_t last_index = 0;
  for (const PeImport& import : tables.imports) {
    // Consecutive imports usually share their descriptor's name: skip the lookup for them.
    if (!libraries.empty() && import.library.data() == last_library.data() &&
        import.library.size() == last_library.size()) {
      ++libraries[last_index].count;
      continue;
    }
    const auto [it, inserted] =
        index_of.try_emplace(platform::unicode::ascii_lower(import.library), libraries.size());
    if (inserted) libraries.push_back(Library{library_text(import.library), 0});
    last_library = import.library;
    last_index = it->second;
    ++libraries[last_index].count;
  }
  return libraries;
}

}  // namespace

std::optional<std::pair<std::vector<Library>, std::uint32_t>> pe_imports(
    Bytes bytes, const platform::StopRequest& stop) {
  // A contained attempt: whatever goes wrong here leaves the rest of the PE result standing.
  try {
    const auto tables = parse_pe_tables(bytes, stop);
    if (!tables) return std::nullopt;
    return std::pair{group_by_library(*tables), static_cast<std::uint32_t>(tables->exports.size())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace morvale::analysis