#!/usr/bin/env bash
# Fails when a source outside the fmath module includes <cmath>/<math.h> or calls a C maths function.
# The maths benchmark is the one exception: it times the C library beside ours.
root=${1:-.}
cd "$root" || exit 2
hits=$(grep -rn -E '#include <(cmath|math\.h)>|std::(sin|cos|tan|pow|exp|exp2|atan|atan2|log|log2|log10|cbrt|hypot|fmod|sqrt|floor|ceil|round|trunc|fmin|fmax|remainder)\(' \
  src tools bench tests fuzz 2>/dev/null | grep -v -E '^(src/fmath/(include/fmath/fmath\.hpp|fmath\.cpp)|bench/fmath\.cpp):' | grep -v check_fmath_only)
if [ -n "$hits" ]; then
  echo "floating-point maths outside fmath:"
  echo "$hits"
  exit 1
fi
echo "fmath is the only maths: 1 passed, 0 failed"
