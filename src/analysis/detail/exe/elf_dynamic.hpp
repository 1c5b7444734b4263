#pragma once
// The dynamic side of an ELF file: the dynamic symbol table and the DT_NEEDED names.
#include "detail/reader/bounded_reader.hpp"
#include "detail/exe/elf_parser.hpp"

namespace morvale::analysis::exe {

// Fills image.dynsym and image.needed from the sections and program headers already in image.
// False when the dynamic data is inconsistent.
bool read_dynamic_parts(const BoundedReader& r, ElfImage& image,
                        const platform::StopRequest& stop = {});

// The file offset of a virtual address: the first PT_LOAD header whose file-backed range holds it.
std::optional<std::uint64_t> elf_vaddr_to_offset(const std::vector<ElfSegment>& segments,
                                                 std::uint64_t vaddr);

}  // namespace morvale::analysis::exe
