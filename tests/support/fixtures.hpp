#pragma once
// Small, well-formed sample inputs of every recognised format, built byte by byte. They seed the
// fuzzers and feed the malformed-input regression test (which truncates and corrupts them).
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::testing {

struct Fixture {
  std::string name;  // a file name: its extension matters to recognition
  std::vector<std::uint8_t> bytes;
  analysis::Family family =
      analysis::Family::Unknown;  // what recognition must find in the intact bytes
};

std::vector<std::uint8_t> pe_fixture(bool pe32_plus);
std::vector<std::uint8_t> elf_fixture(bool is_64, bool big_endian);
std::vector<std::uint8_t> macho_fixture(std::uint32_t cpu_type);
std::vector<std::uint8_t> universal_fixture();
std::vector<std::uint8_t> archive_fixture();
std::vector<std::uint8_t> zip_fixture(const std::vector<std::string>& names);
std::vector<std::uint8_t> ole_fixture();
std::vector<std::uint8_t> text_fixture();
std::vector<std::uint8_t> mixed_fixture(std::size_t size);

std::vector<Fixture> all_fixtures();

}  // namespace morvale::testing
