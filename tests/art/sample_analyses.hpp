#pragma once
// Analyses of the shared sample inputs, made once per test program: a PE, an ELF, a ZIP
// package, a shell script, a mixed binary and a folder collected from disk.
#include <string_view>

#include "analysis/types.hpp"

namespace morvale::testing {

// The keys the reference-image file names its inputs by.
inline constexpr std::string_view SAMPLE_KEYS[] = {"pe", "elf", "zip", "text", "blob", "folder"};

// The analysis of one sample; an unknown key fails the calling test and returns an empty record.
const analysis::Analysis& sample_analysis(std::string_view key);

}  // namespace morvale::testing
