#pragma once
// Pieces of the ELF reader that are worth testing on their own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detail/reader/bounded_reader.hpp"
#include "analysis/types.hpp"
#include "detail/formats/structure.hpp"

namespace morvale::analysis {

// One dynamic symbol entry, the fields the reader uses.
struct DynSym {
  std::uint32_t name = 0;   // st_name
  std::uint8_t info = 0;    // st_info; the low four bits are the symbol type
  std::uint16_t shndx = 0;  // st_shndx; 0 means undefined
};

// Reads the entry at position from the table bytes and advances position past it (16 bytes for
// 32-bit files, 24 for 64-bit). Nothing when the entry does not lie wholly inside the table.
std::optional<DynSym> next_dynsym(std::span<const std::uint8_t> table, std::uint64_t& position,
                                  bool is64, ByteOrder order);

// One library per different needed name (the raw bytes made valid text), in the order first
// met, each with the undefined-symbol count spread evenly over the needed entries (at least 1
// each) and summed over the entries that name it. Entries from the MAX_LIBRARIES + 1st
// different name on are left out.
std::vector<Library> elf_libraries(std::span<const std::string_view> needed,
                                   std::uint32_t undefined);

}  // namespace morvale::analysis