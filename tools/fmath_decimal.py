"""Series in 500-digit decimal arithmetic shared by the maths table generators."""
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
