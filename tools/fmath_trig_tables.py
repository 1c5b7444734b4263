#!/usr/bin/env python3
"""Writes src/fmath/detail/tables_trig.hpp: the angle-sum rows of the sine and cosine fast paths
and the pieces of the arc tangent's.

Computed in decimal arithmetic at 500 digits, like tools/fmath_tables.py; both take their series
from tools/fmath_decimal.py.
Run: tools/fmath_trig_tables.py > src/fmath/detail/tables_trig.hpp
"""
from decimal import Decimal as D

from fmath_decimal import PI, atan, atan_series, sin_cos, split_parts


def exponent(v):
    # e with 2^(e-1) <= |v| < 2^e, for v != 0.
    e, a = 0, abs(v)
    while a >= 1:
        a /= 2
        e += 1
    while a < D("0.5"):
        a *= 2
        e -= 1
    return e


def truncated(v, bits):
    # v rounded to at most `bits` significant bits (a double).
    if v == 0:
        return 0.0
    scale = D(2) ** (bits - exponent(v))
    return float(D(round(v * scale)) / scale)


def h(x):
    return float.hex(x)


# x = n pi/128 + t: pi/128 in parts, the first three with 27 bits (exact times any integer below
# 2^26, which covers |x| < 2^20); floats take the last two as one double.
step = PI / 128
parts = split_parts(step, 27, 3, truncated)
float_tail = float(step - D(parts[0]) - D(parts[1]))

# Row i holds sin(i pi/128) as a double-double and as a 29-bit head plus a tail: t is cut on the
# 2^-30 grid (24 bits at most, as |t| <= pi/256), so head * cut is exact. Where the row is a
# zero of the sine (i = 0, 128) the grid is 0: t stays whole, as the result is then t itself.
GRID = float.hex(float(D(3) * D(2) ** 51 * D(2) ** -30))
rows = []
for i in range(256):
    if i % 64 == 0:
        v = D([0, 1, 0, -1][i // 64])
    else:
        v = sin_cos(step * i)[0]
    head = truncated(v, 29)
    tail = float(v - D(head))
    grid = "0x0.0p+0" if i % 128 == 0 else GRID
    rows.append("    {%s, %s,\n     %s, %s, %s}," % (
        h(float(v)), h(float(v - D(float(v)))), h(head), h(tail), grid))

# Floats reduce by pi/256 in plain double: 26-bit parts (exact times any |n| < 2^27), the rest
# as one double, and sin(i pi/256) rounded once.
fstep = PI / 256
fparts = split_parts(fstep, 26, 2, truncated)
frows = []
for i in range(512):
    v = D([0, 1, 0, -1][i // 128]) if i % 128 == 0 else sin_cos(fstep * i)[0]
    frows.append(h(float(v)))

# Taylor pieces: 32 per binade by the argument's top significand bits from 2^-10 on, and piece 0
# for everything below 2^-10 (the series about 0). Each is a Taylor polynomial of degree 10 about
# the piece's centre c, in d = x - c: f(c) as a double-double, the slope as a 7-bit head (d has
# at most 46 bits, so head * d is exact) and a tail, then a_2 .. a_10. The fast paths' error
# bounds rest on the figures asserted here (`limits`, as powers of 2: the cut, |slope d| and the
# d^2 terms), against the smallest |f| on the piece.
DEGREE = 10
FIRST_BINADE = -10


def piece_span(k):
    # (centre, half width, lowest argument) of piece k >= 1.
    e = FIRST_BINADE + (k - 1) // 32
    width = D(2) ** e / 32
    low = D(2) ** e + width * ((k - 1) % 32)
    return low + width / 2, width / 2, low


def taylor_pieces(count, f, taylor, zero_taylor, limits):
    pieces, cut, slope, rest = [], D(0), D(0), D(0)
    for k in range(count):
        if k == 0:
            if zero_taylor is None:  # no series about 0 (a pole): the fast path gives up there
                pieces.append([0.0] * (DEGREE + 4))
                continue
            # Relative to x itself, as every term there carries a factor x.
            c, half = D(0), D(2) ** FIRST_BINADE
            a = zero_taylor(DEGREE + 40)
            smallest = None
        else:
            c, half, low = piece_span(k)
            a = taylor(c, DEGREE + 40)
            smallest = min(abs(f(low)), abs(f(low + 2 * half)))
        scale = half if smallest is None else smallest
        cut = max(cut, sum(abs(a[n]) * half ** n for n in range(DEGREE + 1, len(a))) / scale)
        if k:  # piece 0's slope is 1 with no tail: exact
            slope = max(slope, abs(a[1]) * half / scale)
        rest = max(rest, sum(abs(a[n]) * half ** n for n in range(2, DEGREE + 1)) / scale)
        slope_head = truncated(a[1], 7)
        hi = float(a[0])
        vals = [float(c), hi, float(a[0] - D(hi)), slope_head, float(a[1] - D(slope_head))]
        vals += [float(v) for v in a[2:DEGREE + 1]]
        pieces.append(vals)
    # The series converge geometrically well before term 50, so the cut sums bound the rest.
    figures = (cut, slope, rest)
    assert all(v <= D(2) ** D(limit) for v, limit in zip(figures, limits)), figures
    return pieces


def atan_taylor(c, count):
    # Taylor coefficients of atan about c, a_0 .. a_(count-1): atan' = 1/(1 + x^2), whose
    # series b in d = x - c solves (q + 2c d + d^2) b = 1 with q = 1 + c^2.
    q = 1 + c * c
    b = [1 / q]
    while len(b) < count:
        prev2 = b[-2] if len(b) > 1 else D(0)
        b.append(-(2 * c * b[-1] + prev2) / q)
    return [atan(c)] + [b[k - 1] / k for k in range(1, count)]


def tan_like_taylor(y0, count):
    # Both tan and -cot solve y' = 1 + y^2: the series about c from y(c) alone.
    y = [y0]
    for k in range(count - 1):
        y.append(((1 if k == 0 else 0) + sum(y[i] * y[k - i] for i in range(k + 1))) / (k + 1))
    return y


def tan_of(x):
    s, c = sin_cos(x)
    return s / c


def minus_cot(x):
    s, c = sin_cos(x)
    return -c / s


# atan on [0, 64); tan and -cot (tan a quarter turn on) on [0, pi/4 + a hair], which ends in
# piece 18 of the binade [1/2, 1).
ATAN_COUNT = 1 + 32 * 16
TAN_COUNT = 1 + 32 * 9 + 19
apieces = taylor_pieces(ATAN_COUNT, atan, atan_taylor, lambda n: atan_taylor(D(0), n),
                        ("-70.3", "-6", "-13.6"))
tpieces = taylor_pieces(TAN_COUNT, tan_of, lambda c, n: tan_like_taylor(tan_of(c), n),
                        lambda n: tan_like_taylor(D(0), n), ("-72.7", "-5.7", "-12.9"))
cpieces = taylor_pieces(TAN_COUNT, minus_cot, lambda c, n: tan_like_taylor(minus_cot(c), n), None,
                        ("-66", "-5.7", "-11.8"))


def piece_lines(vals):
    hx = [h(v) for v in vals]
    lines = ["    {%s, %s, %s," % tuple(hx[0:3]), "     %s, %s," % tuple(hx[3:5])]
    for i in range(5, len(hx), 3):
        group = ", ".join(hx[i:i + 3])
        first, last = i == 5, i + 3 >= len(hx)
        lines.append("     %s%s%s," % ("{" if first else " ", group, "}}" if last else ""))
    return lines


out = [
    "#pragma once",
    "// Generated by tools/fmath_trig_tables.py: do not edit by hand.",
    "",
    "namespace morvale::fmath::detail {",
    "",
    "// pi/128 in four parts, the first three with 27 bits: exact times any |n| < 2^26.",
]
for n, p in enumerate(parts):
    out.append("inline constexpr double PI_128_PART%d = %s;" % (n + 1, h(p)))
out += [
    "// The last two parts as one double, for the float paths.",
    "inline constexpr double PI_128_TAIL = %s;" % h(float_tail),
    "inline constexpr double INV_PI_128 = %s;" % h(float(128 / PI)),
    "",
    "// sin(i pi/128), i = 0..255: as hi + lo, and as head + tail with head * (t cut at grid)",
    "// exact. cos(i pi/128) is row i + 64, -sin row i + 128 (indices modulo 256).",
    "struct SinRow {",
    "  double hi, lo, head, tail, grid;",
    "};",
    "",
    "inline constexpr SinRow SIN_ROWS[256] = {",
]
out += rows
out += [
    "};",
    "",
    "// For the float paths: pi/256 in three parts, the first two with 26 bits (exact times any",
    "// |n| < 2^27), and sin(i pi/256), i = 0..511 (cos is row i + 128).",
]
for n, p in enumerate(fparts):
    out.append("inline constexpr double PI_256_PART%d = %s;" % (n + 1, h(p)))
out += [
    "inline constexpr double INV_PI_256 = %s;" % h(float(256 / PI)),
    "inline constexpr double SIN_PI_256[512] = {",
]
for i in range(0, 512, 4):
    out.append("    " + " ".join("%s," % v for v in frows[i:i + 4]))
out += [
    "};",
    "",
    "// f about the centre c of each piece: piece 0 holds |x| < 2^%d (c = 0), then 32 per binade"
    % FIRST_BINADE,
    "// by the top significand bits. f(c + d) = hi + lo + (slope_head + slope_tail) d + d^2 (p[0]",
    "// + p[1] d + ... + p[8] d^8), within 2^-66 of f on the piece, where |slope d| < 2^-5.7 |f|",
    "// and the d^2 terms stay below 2^-11.8 |f| (the generator checks each table's own figures).",
    "struct TaylorPiece {",
    "  double c, hi, lo, slope_head, slope_tail;",
    "  double p[%d];" % (DEGREE - 1),
    "};",
    "",
    "inline constexpr int PIECES_FIRST_BINADE = %d;" % FIRST_BINADE,
    "",
    "// atan on [0, 64).",
    "inline constexpr TaylorPiece ATAN_PIECES[%d] = {" % len(apieces),
]
for vals in apieces:
    out += piece_lines(vals)
out += [
    "};",
    "",
    "// tan (row 0) and -cot (row 1, where piece 0 is empty: a pole) on [0, pi/4 + a hair].",
    "inline constexpr TaylorPiece TAN_PIECES[2][%d] = {" % TAN_COUNT,
]
for rows in (tpieces, cpieces):
    out.append("  {")
    out += ["  " + line for line in sum((piece_lines(v) for v in rows), [])]
    out.append("  },")
out += ["};", "", "}  // namespace morvale::fmath::detail"]
print("\n".join(out))
