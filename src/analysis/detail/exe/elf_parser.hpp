#pragma once
// Our own ELF parser: header, section headers with their names, program headers, the program
// interpreter, the dynamic symbol table and the needed libraries, for both classes and both
// byte orders. The result borrows the buffer it was parsed from.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "detail/reader/bounded_reader.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis::exe {

struct ElfHeader {
  bool is64 = false;
  ByteOrder order = ByteOrder::Little;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  std::uint16_t ehsize = 0;
  std::uint64_t entry = 0;
};

struct ElfSection {
  std::uint32_t type = 0;
  std::uint64_t flags = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entsize = 0;
  // The raw name bytes from the section-name string table; nothing when it cannot be found
  // (or is longer than MAX_ELF_NAME_LENGTH).
  std::optional<std::string_view> name;
};

struct ElfSegment {
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::uint64_t offset = 0;
  std::uint64_t vaddr = 0;
  std::uint64_t filesz = 0;
};

// The dynamic symbol table: the file bytes from its start (cut at the end of the file) and the
// number of entries it declares, which those bytes may fail to hold.
struct ElfDynsym {
  std::span<const std::uint8_t> table;
  std::uint64_t count = 0;
};

struct ElfImage {
  ElfHeader header;
  std::vector<ElfSection> sections;
  std::vector<ElfSegment> segments;
  bool has_interpreter = false;
  ElfDynsym dynsym;
  std::vector<std::string_view> needed;  // raw DT_NEEDED names in dynamic-section order
};

// Longest section or library name taken from a string table. Real names stay far below it; the
// bound keeps a file that points many names at one long run of bytes from costing memory
// without end.
inline constexpr std::uint64_t MAX_ELF_NAME_LENGTH = 4096;

inline constexpr std::uint32_t SHT_DYNSYM = 11;
inline constexpr std::uint32_t SHT_NOBITS = 8;
inline constexpr std::uint32_t PT_LOAD = 1;
inline constexpr std::uint32_t PT_DYNAMIC = 2;
inline constexpr std::uint32_t PT_INTERP = 3;

// Parses the whole buffer as ELF. Nothing when it is not ELF or is inconsistent: a table
// outside the file, an entry size that does not match the class, a count that overflows.
// A stop request ends it, with ReadingStopped thrown, within a few thousand headers.
std::optional<ElfImage> parse_elf(std::span<const std::uint8_t> bytes,
                                  const platform::StopRequest& stop = {});

// Strict UTF-8 validity (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace morvale::analysis::exe
