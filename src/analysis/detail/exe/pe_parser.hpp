#pragma once
// Our own bounded parser of a PE image's import and export directories. It reads only the
// headers, the section table and the bytes those two directories point at, and it gives up
// (std::nullopt) on the first thing that does not add up: a directory or name outside the file,
// a name without terminator, a list without end, a descriptor that repeats an earlier one, or
// counts larger than the file or the work caps allow.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/stop_request.hpp"

namespace morvale::analysis {

// Work caps: well above anything a real linker emits, low enough that a hostile file stays fast.
inline constexpr std::uint32_t PE_MAX_SECTIONS = 96;
inline constexpr std::uint32_t PE_MAX_IMPORT_DESCRIPTORS = 4096;
inline constexpr std::uint32_t PE_MAX_IMPORTS = 1u << 18;
inline constexpr std::uint32_t PE_MAX_EXPORT_NAMES = 1u << 20;
inline constexpr std::uint32_t PE_MAX_NAME_BYTES = 4096;
// Total bytes that name look-ups may scan, however many thunks point at the same long name.
inline constexpr std::uint64_t PE_NAME_SCAN_BUDGET = 64ull << 20;

// One imported function. The views point into the parsed buffer.
struct PeImport {
  std::string_view library;
  std::string_view name;  // empty for an import by ordinal
  std::uint16_t ordinal = 0;
  std::uint16_t hint = 0;
  bool by_ordinal = false;
};

struct PeTables {
  std::vector<PeImport> imports;            // in descriptor order, then thunk order
  std::vector<std::string_view> libraries;  // one per import descriptor, in table order
  std::vector<std::string_view> exports;    // one per entry of the export name pointer table
};

// Parses the import and export directories of the PE image in bytes. The result refers into
// bytes and is valid only as long as they are.
std::optional<PeTables> parse_pe_tables(std::span<const std::uint8_t> bytes,
                                        const platform::StopRequest& stop = {});

}  // namespace morvale::analysis