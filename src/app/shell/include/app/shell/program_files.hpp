#pragma once
// What the open dialog lists as an application on Linux besides the names with a listed
// extension: programs and shared objects, which there carry no extension (bash, ls) or a
// version after it (libc.so.6).
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace morvale::app {

// Whether the name ends in "." and one of the extensions, in any letter case.
bool has_listed_extension(std::string_view name, std::span<const std::string> extensions);

// Whether the file begins as an ELF executable or shared object (the ELF magic, then the
// object type 2 or 3 in the header's byte order). Reads the first 18 bytes; false when it
// cannot.
bool is_elf_program_or_library(const std::filesystem::path& file);

}  // namespace morvale::app