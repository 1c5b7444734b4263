#pragma once
// Pair kerning from a TrueType `kern` table: both the OpenType layout (16-bit header) and the
// Apple layout (32-bit header); subtable formats 0, 2 and 3 are read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morvale::render {

struct KernSubtable {
  std::uint8_t format = 0;
  // The whole subtable, header included (class offsets of format 2 count from its start).
  std::span<const std::uint8_t> bytes;
  std::size_t header_size = 0;  // 6 in the OpenType layout, 8 in the Apple layout
};

// The horizontal, non-variable subtables of a `kern` table, in table order. A malformed table
// yields the subtables read before the fault.
std::vector<KernSubtable> horizontal_kern_subtables(std::span<const std::uint8_t> table);

// The value a subtable holds for the pair, or nothing.
std::optional<std::int16_t> kern_value(const KernSubtable& subtable, std::uint16_t left,
                                       std::uint16_t right);

// The first subtable with a value for the pair gives it; no value counts as 0.
std::int16_t pair_kerning(std::span<const KernSubtable> subtables, std::uint16_t left,
                          std::uint16_t right);

}  // namespace morvale::render