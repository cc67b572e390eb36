#!/usr/bin/env python3
"""Fits the polynomials of the units' float log10 and exp (Source/ZelDSP/LogExp.h).

    python3 tools/fit/fit_log_exp.py

Prints the coefficients as C++ float literals and the largest error of the
header's arithmetic with those coefficients, every operation rounded to float
as the units compute it, measured against double-precision references over the
domain the units use. Standard library only.

How the two functions reduce their argument (and so what is fitted here):
  log10: x = 2^e m with m in [sqrt(1/2), sqrt(2)); with s = (m - 1) / (m + 1),
         log10 m = s P(s^2), where P is even and smooth, |s| <= 3 - 2 sqrt(2).
  exp:   x = k ln2 + r with k an integer and |r| <= ln2 / 2;
         exp r = 1 + r Q(r), the constant fixed at 1 so that exp 0 is exactly 1.
Each polynomial is a minimax fit of relative error (Remez exchange).
"""

import math
import random
import struct


def f32(x):
    """x rounded to the nearest float (ties to even), as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def solve(matrix, rhs):
    """Gaussian elimination with partial pivoting."""
    n = len(rhs)
    a = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            factor = a[r][col] / a[col][col]
            for c in range(col, n + 1):
                a[r][c] -= factor * a[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def horner(coefficients, t):
    y = 0.0
    for c in reversed(coefficients):
        y = y * t + c
    return y


def remez(f, weight, lo, hi, degree, rounds=30, grid=20000):
    """Coefficients (lowest first) of the degree-`degree` polynomial p that
    minimises max |weight(t) (f(t) - p(t))| over [lo, hi]."""
    count = degree + 2
    nodes = [0.5 * (lo + hi) - 0.5 * (hi - lo) * math.cos(math.pi * i / (count - 1)) for i in range(count)]
    points = [lo + (hi - lo) * i / grid for i in range(grid + 1)]
    coefficients = []
    for _ in range(rounds):
        matrix = [[t ** j for j in range(degree + 1)] + [(-1) ** i / weight(t)] for i, t in enumerate(nodes)]
        solution = solve(matrix, [f(t) for t in nodes])
        coefficients, level = solution[:-1], abs(solution[-1])
        error = [weight(t) * (f(t) - horner(coefficients, t)) for t in points]
        # One extremum per run of equal sign, then the `count` largest that alternate.
        extrema = []
        start = 0
        for i in range(1, len(points) + 1):
            if i == len(points) or (error[i] > 0) != (error[start] > 0):
                best = max(range(start, i), key=lambda j: abs(error[j]))
                extrema.append(best)
                start = i
        while len(extrema) > count:
            if abs(error[extrema[0]]) < abs(error[extrema[-1]]):
                extrema.pop(0)
            else:
                extrema.pop()
        if len(extrema) < count:
            break
        nodes = [points[j] for j in extrema]
        worst = max(abs(e) for e in error)
        if worst - level <= 1e-3 * worst:
            break
    return coefficients


def float_literal(x):
    return repr(f32(x)) + "f"


def split_constant(value, bits):
    """`value` as high + low: high keeps `bits` significant bits, so that its
    product with a small integer is exact in float."""
    exponent = math.frexp(value)[1]
    scale = 2.0 ** (bits - exponent)
    high = math.floor(value * scale + 0.5) / scale
    return high, f32(value - high)


# --- log10 ------------------------------------------------------------------
LOG_DEGREE = 3  # in s^2
s_max = 3.0 - 2.0 * math.sqrt(2.0)


def log_quotient(u):
    """log10 ((1 + s) / (1 - s)) / s with s = sqrt (u)."""
    if u == 0.0:
        return 2.0 / math.log(10.0)
    s = math.sqrt(u)
    return 2.0 * math.atanh(s) / (s * math.log(10.0))


log_coefficients = [f32(c) for c in remez(log_quotient, lambda u: 1.0 / log_quotient(u), 0.0, s_max * s_max, LOG_DEGREE)]
log2_high, log2_low = split_constant(math.log10(2.0), 15)

sqrt_half_bits = struct.unpack("<i", struct.pack("<f", math.sqrt(0.5)))[0]


def log10_as_header(x):
    """The header's log10Of, each operation rounded to float."""
    bits = struct.unpack("<i", struct.pack("<f", x))[0]
    offset = bits - sqrt_half_bits
    e = offset >> 23
    m = struct.unpack("<f", struct.pack("<i", (offset & 0x7FFFFF) + sqrt_half_bits))[0]
    s = f32(f32(m - 1.0) / f32(m + 1.0))
    u = f32(s * s)
    p = log_coefficients[-1]
    for c in reversed(log_coefficients[:-1]):
        p = f32(c + f32(u * p))
    ef = float(e)
    return f32(f32(ef * log2_high) + f32(f32(ef * log2_low) + f32(s * p)))


# --- exp --------------------------------------------------------------------
EXP_DEGREE = 5  # of Q; exp r = 1 + r Q(r)
half_ln2 = 0.5 * math.log(2.0)


def exp_quotient(r):
    """(exp r - 1) / r."""
    return 1.0 if r == 0.0 else math.expm1(r) / r


exp_coefficients = [f32(c) for c in remez(exp_quotient, lambda r: 1.0 / exp_quotient(r), -half_ln2, half_ln2, EXP_DEGREE)]
ln2_high, ln2_low = split_constant(math.log(2.0), 16)
log2e = f32(1.0 / math.log(2.0))
shifter = f32(1.5 * 2.0 ** 23)


def exp_as_header(x):
    """The header's expOf, each operation rounded to float."""
    k = f32(f32(f32(x * log2e) + shifter) - shifter)
    r = f32(f32(x - f32(k * ln2_high)) - f32(k * ln2_low))
    q = exp_coefficients[-1]
    for c in reversed(exp_coefficients[:-1]):
        q = f32(c + f32(r * q))
    p = f32(1.0 + f32(r * q))
    return f32(p * 2.0 ** int(k))


def ulps_apart(a, exact):
    """|a - exact| in units of the last place of the float nearest `exact`."""
    nearest = f32(exact)
    ulp = math.ldexp(1.0, math.frexp(nearest)[1] - 24)
    return abs(a - exact) / ulp


def measure(samples=200000, seed=1):
    rng = random.Random(seed)
    # The units take log10 of levels floored at 1e-9 (sanitised samples are at most 32,
    # detectors and their sums a little more) and exp of -72..+36 dB in nepers.
    worst_log = 0.0
    worst_log_at = 0.0
    for i in range(samples):
        x = f32(math.exp(rng.uniform(math.log(1.0e-9), math.log(1.0e4))))
        if i < 4:
            x = [1.0, 1.0e-9, 0.70710677, 1.4142135][i]
        error = abs(log10_as_header(x) - math.log10(x))
        if error > worst_log:
            worst_log, worst_log_at = error, x
    worst_exp = 0.0
    worst_exp_at = 0.0
    for i in range(samples):
        x = f32(rng.uniform(-87.0, 87.0) if i % 2 else rng.uniform(-9.0, 5.0))
        error = ulps_apart(exp_as_header(x), math.exp(x))
        if error > worst_exp:
            worst_exp, worst_exp_at = error, x
    return worst_log, worst_log_at, worst_exp, worst_exp_at


def main():
    print("// log10 m = s P(s^2), s = (m - 1) / (m + 1), P lowest coefficient first")
    for i, c in enumerate(log_coefficients):
        print("constexpr float logP%d = %s;" % (i, float_literal(c)))
    print("constexpr float log10TwoHigh = %s, log10TwoLow = %s;" % (float_literal(log2_high), float_literal(log2_low)))
    print("constexpr int sqrtHalfBits = 0x%08x;" % sqrt_half_bits)
    print("// exp r = 1 + r Q(r), Q lowest coefficient first")
    for i, c in enumerate(exp_coefficients):
        print("constexpr float expQ%d = %s;" % (i, float_literal(c)))
    print("constexpr float lnTwoHigh = %s, lnTwoLow = %s;" % (float_literal(ln2_high), float_literal(ln2_low)))
    print("constexpr float log2e = %s, roundingShifter = %s;" % (float_literal(log2e), float_literal(shifter)))
    worst_log, at_log, worst_exp, at_exp = measure()
    print("// largest error, float arithmetic, 200000 random arguments each:")
    print("//   log10Of, 1e-9..1e4: %.3g absolute (%.3g dB of 20 log10) at %r" % (worst_log, 20.0 * worst_log, at_log))
    print("//   expOf, -87..87:     %.3g ulp at %r" % (worst_exp, at_exp))


if __name__ == "__main__":
    main()
