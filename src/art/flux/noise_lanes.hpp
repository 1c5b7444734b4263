#pragma once
// Two doubles side by side, for evaluating two octaves of the flow field's noise at once. GCC's
// vectors do lane-wise IEEE operations, so every lane computes the bits its scalar expression
// would, on every processor.
#include <cstdint>

namespace morvale::art {

using Lanes = double __attribute__((vector_size(16)));
using LaneMask = std::int64_t __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(8)));

// floor of both lanes and the offset x - floor(x), for lanes strictly between -2^31 and 2^31:
// truncation to an int32 is exact there, and one below it where it rounded a negative fraction
// up. The offset comes out as the scalar one too: both are the one rounding of the same exact
// difference, save for x = -0, where this floor is +0 rather than -0 and the difference -0
// rather than +0; adding +0 mends that and changes no other value (an offset is never -0
// otherwise).
struct LatticeLanes {
  Lanes floor;
  Lanes offset;
};
[[gnu::always_inline]] inline LatticeLanes lattice_lanes(Lanes x) {
  const Lanes truncated = __builtin_convertvector(__builtin_convertvector(x, LaneInts), Lanes);
  const LaneMask rounded_up = truncated > x;
  const LaneMask one_bits = __builtin_bit_cast(LaneMask, Lanes{1.0, 1.0});
  const Lanes floor = truncated - __builtin_bit_cast(Lanes, rounded_up & one_bits);
  return {floor, (x - floor) + Lanes{0.0, 0.0}};
}

}  // namespace morvale::art
