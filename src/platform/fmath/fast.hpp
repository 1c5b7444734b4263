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

// sin or cos of x: reduction by pi/2, then the angle-sum formulas around j/64.
inline Approx sin_cos_fast(double x, bool cosine) {
  Reduced red = reduce_half_pi(x);
  // sin x and cos x are +-sin r or +-cos r by quadrant.
  bool use_cos = cosine != (red.quadrant & 1);
  bool flip = cosine ? ((red.quadrant + 1) & 2) : (red.quadrant & 2);
  bool negative = red.r.hi < 0;
  double a = negative ? -red.r.hi : red.r.hi;
  double tl = negative ? -red.r.lo : red.r.lo;
  int j = static_cast<int>(a * 64 + 0.5);
  double th = a - j * 0x1p-6;  // exact
  double t2 = th * th;
  // sin t - th and cos t - 1, with t = th + tl.
  double s_tail =
      th * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (1.0 / 362880)))) +
      tl * (1 - 0.5 * t2);
  double c_tail = t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320)))) - tl * th;
  DD h;
  double err;
  if (j == 0) {
    h = use_cos ? fast_two_sum(1.0, c_tail) : fast_two_sum(th, s_tail);
    err = use_cos ? 0x1p-64 : __builtin_fabs(h.hi) * 0x1p-65;
  } else {
    const DDConst& sj = SIN_TABLE[j];
    const DDConst& cj = COS_TABLE[j];
    if (use_cos) {  // cos r = cj + cj (cos t - 1) - sj sin t
      DD p = two_prod(sj.hi, th);
      DD u = fast_two_sum(cj.hi, -p.hi);
      double lo = u.lo - p.lo + cj.lo + cj.hi * c_tail - sj.hi * s_tail - sj.lo * th;
      h = fast_two_sum(u.hi, lo);
    } else {  // sin r = sj + sj (cos t - 1) + cj sin t
      DD p = two_prod(cj.hi, th);
      DD u = fast_two_sum(sj.hi, p.hi);
      double lo = u.lo + p.lo + sj.lo + sj.hi * c_tail + cj.hi * s_tail + cj.lo * th;
      h = fast_two_sum(u.hi, lo);
    }
    err = 0x1p-63;
  }
  if (negative && !use_cos) h = dd_neg(h);
  if (flip) h = dd_neg(h);
  return {h.hi, h.lo, err, 0};
}

// atan v for v = vh + vl in [0, 1] with an error bound: the quotient t as a double-double (one
// correction step), its odd series in double.
inline Approx atan_fast(double vh, double vl) {
  int j = static_cast<int>(vh * 128 + 0.5);
  double c = j * 0x1p-7;
  double th = vh;
  double tl = vl;
  if (j) {
    DD num = two_sum(vh - c, vl);  // vh - c is exact
    DD p = two_prod(vh, c);
    DD den = fast_two_sum(1.0, p.hi);
    den.lo += p.lo + vl * c;
    th = num.hi / den.hi;
    DD q = two_prod(th, den.hi);
    tl = ((((num.hi - q.hi) - q.lo) + num.lo) - th * den.lo) / den.hi;
  }
  double t2 = th * th;
  double tail = th * t2 * (-1.0 / 3 + t2 * (0.2 + t2 * (-1.0 / 7 + t2 * (1.0 / 9 - t2 / 11)))) +
                tl * (1 - t2);
  if (!j) {
    DD h = fast_two_sum(th, tail);
    return {h.hi, h.lo, __builtin_fabs(h.hi) * 0x1p-66, 0};
  }
  const DDConst& a = ATAN_TABLE[j];
  DD s = fast_two_sum(a.hi, th);
  DD h = fast_two_sum(s.hi, s.lo + (a.lo + tail));
  return {h.hi, h.lo, 0x1p-72, 0};
}

}  // namespace morvale::fmath::detail
