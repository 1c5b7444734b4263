"""Series in 500-digit decimal arithmetic shared by the maths table generators."""
import struct
from decimal import Decimal as D, getcontext

getcontext().prec = 500


def atan_series(x):
    # x small: x - x^3/3 + ...
    total, power, n, x2 = D(0), x, 1, x * x
    while True:
        term = power / n
        if abs(term) < D(10) ** -480:
            return total
        total += term if (n // 2) % 2 == 0 else -term
        power *= x2
        n += 2


PI = 16 * atan_series(D(1) / 5) - 4 * atan_series(D(1) / 239)


def atan(x):
    # Halve the argument until the series converges fast: atan(x) = 2 atan(x / (1 + sqrt(1+x^2))).
    doublings = 0
    while abs(x) > D("0.01"):
        x = x / (1 + (1 + x * x).sqrt())
        doublings += 1
    return atan_series(x) * (2**doublings)


def bits_to_double(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def exponent(v):
    # e with 2^e <= |v| < 2^(e+1), for a nonzero double v.
    return ((struct.unpack("<Q", struct.pack("<d", v))[0] >> 52) & 0x7FF) - 1023


def rounded_bits(v, bits):
    # v rounded to a double with at most `bits` significant bits.
    scale = D(2) ** (bits - 1 - exponent(float(v)))
    return float(D(round(v * scale)) / scale)


def sin_cos(x):
    s, c, term, n = D(0), D(0), D(1), 0
    while abs(term) > D(10) ** -480 or n < 4:
        if n % 4 == 0:
            c += term
        elif n % 4 == 1:
            s += term
        elif n % 4 == 2:
            c -= term
        else:
            s -= term
        n += 1
        term = term * x / n
    return s, c


def split_parts(value, bits, count, truncate):
    # value as `count` leading parts of `bits` bits each (cut by `truncate`) and the double
    # nearest the rest: a constant that times a small integer stays exact part by part.
    parts = []
    rest = value
    for _ in range(count):
        p = truncate(rest, bits)
        parts.append(p)
        rest -= D(p)
    parts.append(float(rest))
    return parts
