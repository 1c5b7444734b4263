#include "fmath/fmath.hpp"

// The transcendentals live in the detail/ folder beside this file. The remainder is exact by
// definition (every correct implementation returns the same bits), so it stays on the compiler's
// builtin; only its NaNs are ours, since hardware default NaNs differ in sign between machines.
namespace morvale::fmath {

double fmod(double x, double y) {
  if (x != x || y != y) return x != x ? x : y;
  if (y == 0 || x - x != 0) return __builtin_nan("");
  return __builtin_fmod(x, y);
}

float fmod(float x, float y) {
  if (x != x || y != y) return x != x ? x : y;
  if (y == 0 || x - x != 0) return __builtin_nanf("");
  return __builtin_fmodf(x, y);
}

}  // namespace morvale::fmath
