#pragma once
// Locale-free number texts: comma thousands separators, full-stop decimal mark.
#include <cstdint>
#include <string>

namespace morvale::art {

// 1234567 -> "1,234,567".
std::string group_thousands(std::uint64_t n);
// Byte count in units of 1024: "1023 bytes", "1.12 KB", "10.0 KB", "100 KB", ... up to TB.
std::string human_size(std::uint64_t n);
// x with a fixed number of decimals, rounded half to even from the double's exact value.
std::string fixed_decimals(double x, int decimals);

}  // namespace morvale::art