#include "platform/fmath.hpp"

// The transcendentals live in platform/fmath/. The remainder is exact by definition (every
// correct implementation returns the same bits), so it stays on the compiler's builtin.
namespace morvale::fmath {

double fmod(double x, double y) { return __builtin_fmod(x, y); }
float fmod(float x, float y) { return __builtin_fmodf(x, y); }

}  // namespace morvale::fmath
