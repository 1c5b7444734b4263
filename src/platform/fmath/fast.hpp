#pragma once
// The fast paths of the double functions, inline so that each entry point folds its own in.
// Each returns its result with an error bound; rounds_alike() says whether the bound decides the
// rounding, and the double-double cores settle the rest.
#include "platform/fmath/core.hpp"
#include "platform/fmath/tables.hpp"

namespace morvale::fmath::detail {

// exp(x + xl): 2^(k/128) from the table times a degree-6 series, the leading product exact.
inline Approx exp_fast(double x, double xl) {
  double kd = (x * EXP_INV_STEP + 0x1.8p52) - 0x1.8p52;
  int k = static_cast<int>(kd);
  double a = x - kd * EXP_STEP1;
  DD r = two_sum(a, -(kd * EXP_STEP2));
  double rh = r.hi;
  double rl = r.lo + (xl - kd * EXP_STEP3);
  // exp r = 1 + rh + q
  double q =
      rh * rh * (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720))))) +
      rl * (1 + rh);
  const DDConst& t = EXP2_TABLE[k & 127];
  DD p = two_prod(t.hi, rh);
  DD s = fast_two_sum(t.hi, p.hi);
  double lo = s.lo + (p.lo + t.hi * q + t.lo * (1 + rh + q));
  DD h = fast_two_sum(s.hi, lo);
  return {h.hi, h.lo, 0x1p-64, k >> 7};
}

// ln x: z c - 1 formed exactly from 1/c as a double-double, then a degree-8 series.
inline Approx log_fast(double x) {
  std::uint64_t ix = bits_of(x);
  std::uint64_t tmp = ix - LOG_OFFSET;
  int i = static_cast<int>((tmp >> 45) & 127);
  double ed = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  double z = from_bits(ix - (tmp & 0xFFF0000000000000ULL));
  double c = LOG_INV[i];           // 24 bits: its products with 26- or 27-bit halves are exact
  double d = z - LOG_RECIP[i].hi;  // exact
  double dh, dl;
  split(d, dh, dl);
  DD r = two_sum(c * dh, c * dl - c * LOG_RECIP[i].lo);
  double rh = r.hi;
  double poly =
      rh * rh *
      (-0.5 +
       rh * (1.0 / 3 + rh * (-0.25 + rh * (0.2 + rh * (-1.0 / 6 + rh * (1.0 / 7 + rh * -0.125))))));
  const DDConst& n = LOG_NEG_LN_INV[i];
  DD u = two_sum(ed * LN2_HEAD, n.hi);
  DD w = two_sum(u.hi, rh);
  double lo = w.lo + (u.lo + poly + r.lo * (1 - rh) + ed * LN2_TAIL + n.lo);
  DD h = fast_two_sum(w.hi, lo);
  return {h.hi, h.lo, rh * rh * 0x1p-50 + __builtin_fabs(h.hi) * 0x1p-66, 0};
}

}  // namespace morvale::fmath::detail
