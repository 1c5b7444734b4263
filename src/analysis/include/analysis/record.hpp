#pragma once
// Reading a finished record: its title, its regions, the histogram of a stretch of it.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "analysis/types.hpp"

namespace morvale::analysis {

// The title of an input: its product name, else the stem of its file name.
std::string display_name(const Analysis& analysis);
// Appends two lower-case hexadecimal digits per byte.
void hex_string(std::span<const std::uint8_t> bytes, std::string& out);
// Index of the region holding offset (the nearest one when none holds it); 0 without regions.
std::size_t region_at(const Analysis& analysis, std::uint64_t offset);
std::size_t region_index(std::span<const Region> regions, std::uint64_t offset);
// The byte histogram of [a, b) estimated from the byte profile.
std::array<double, 256> range_histogram(const Analysis& analysis, std::uint64_t a, std::uint64_t b);

}  // namespace morvale::analysis
