/*
 * Formats numbers for display: decimal digits grouped by commas, a double with a fixed number of
 * decimals, and a byte count scaled to KB through TB with two, one or no decimals by magnitude;
 * human_size builds on fixed_decimals.
 */
#include "art/numbers.hpp"

#include <array>
#include <charconv>

namespace morvale::art {

std::string group_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t remaining = digits.size() - i;
    // A comma goes before each digit that starts a group of three counted from the right: 1234567
    // gives "1,234,567"; i > 0 prevents a leading comma for 123456.
    if (i > 0 && remaining % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string fixed_decimals(double x, int decimals) {
  // to_chars with a precision rounds the exact binary value correctly (ties to even), which a
  // printf-style formatter does not promise everywhere.
  std::array<char, 400> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  // If formatting fails the result is an empty string.
  if (res.ec != std::errc{}) return {};
  return std::string(buf.data(), res.ptr);
}

std::string human_size(std::uint64_t n) {
  if (n < 1024) return std::to_string(n) + " bytes";
  static constexpr std::array<const char*, 4> UNITS = {"KB", "MB", "GB", "TB"};
  constexpr double inv = 1.0 / 1024.0;
  double x = static_cast<double>(n) * inv;
  std::size_t unit = 0;
  // Divides by 1024 until below 1024, stopping at TB, so larger sizes show as thousands of TB.
  while (x >= 1024.0 && unit + 1 < UNITS.size()) {
    x = x * inv;
    ++unit;
  }
  // e.g. 1536 bytes gives 1.5, shown as "1.50 KB"; 150 KB shows as "150 KB".
  const int decimals = x < 10.0 ? 2 : (x < 100.0 ? 1 : 0);
  return fixed_decimals(x, decimals) + " " + UNITS[unit];
}

}  // namespace morvale::art
