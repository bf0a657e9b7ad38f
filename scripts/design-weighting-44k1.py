#!/usr/bin/python3
"""Designs the A and C weighting filters for 44100 Hz and prints them as C++
constants for engine/dBFilter.h.

The filters keep the structures of the 48 kHz ones:
  A: one direct-form recursive filter, eleven feed-forward and six feedback
     coefficients, y[n] = sum b[k] x[n-k] + sum a[k] y[n-k], output gain 1;
  C: two second-order sections in series, a high-pass
     g1 (1 - z^-1)^2 / (1 + c1 z^-1 + c2 z^-2) and a low-pass
     g2 (1 + d1 z^-1 + d2 z^-2) / (1 + c3 z^-1 + c4 z^-2), output gain cCon.

The target is the analogue response of each weighting as TdBFilter's getAValue
and getCValue give it (pole frequencies 20.6, 107.7, 737.9 and 12200 Hz; A
normalised by 10^0.1, C by 10^0.0095). The low-frequency poles are taken from
the bilinear transform, where warping is negligible. What the bilinear
transform gets wrong near the Nyquist frequency (22050 Hz is less than two
octaves above the 12.2 kHz poles) is corrected by a least-squares fit of the
level error in dB: for A, the high pole pair and the seven free feed-forward
taps that remain after the four zeros at z = 1; for C, the low-pass section.

Run: /usr/bin/python3 scripts/design-weighting-44k1.py  (Debian packages
python3-numpy and python3-scipy). It prints the constants and the residual
error at the third-octave frequencies; the build does not run it.
"""

import numpy as np
from scipy import optimize, signal

FS = 44100.0
F1, F2, F3, F4 = 20.6, 107.7, 737.9, 12200.0
A_NORM = 10 ** 0.1
C_NORM = 10 ** 0.0095


def analogue_a(f):
    f2 = f * f
    d = np.sqrt(f2 + F2**2) * (f2 + F1**2) * (f2 + F4**2) * np.sqrt(f2 + F3**2)
    return F4**2 * f2 * f2 * A_NORM / d


def analogue_c(f):
    f2 = f * f
    return f2 * F4**2 * C_NORM / ((F1**2 + f2) * (f2 + F4**2))


def db(x):
    return 20 * np.log10(np.abs(x))


# Fit grid: log-spaced from 10 Hz to 20 kHz. The band 31.5 Hz to 10 kHz, where
# the filters must stay within 0.2 dB of the analogue response, weighs most.
GRID = np.geomspace(10, 20000, 400)
WEIGHT = np.where((GRID >= 25) & (GRID <= 12500), 4.0, 1.0)
W = 2 * np.pi * GRID / FS


def response(b, a, w=W):
    return signal.freqz(b, a, worN=w)[1]


def low_poles():
    """Digital poles of the analogue poles below 1 kHz (bilinear transform)."""
    s = -2 * np.pi * np.array([F1, F1, F2, F3])
    return (1 + s / (2 * FS)) / (1 - s / (2 * FS))


def design_a():
    base = np.poly(low_poles())
    dc4 = np.poly([1, 1, 1, 1])

    def unpack(p):
        hp = np.array([1.0, p[0], p[1]])
        a = np.convolve(base, hp)
        b = np.convolve(dc4, p[2:9])
        return b, a

    def err(p):
        b, a = unpack(p)
        return WEIGHT * (db(response(b, a)) - db(analogue_a(GRID)))

    # Start: the bilinear design of the whole analogue A, pre-warped at 1 kHz.
    z, p, k = signal.bilinear_zpk([0, 0, 0, 0], -2 * np.pi * np.array([F1, F1, F2, F3, F4, F4]),
                                  (2 * np.pi * F4) ** 2 * A_NORM, FS)
    hp = np.real(np.poly(p[np.abs(p) < 0.9])) if np.any(np.abs(p) < 0.9) else np.poly(p[-2:])
    start_b = np.zeros(7)
    start_b[0] = k
    start_b[1] = 2 * k
    start_b[2] = k
    p0 = np.concatenate([np.real(hp[1:3]), start_b])
    fit = optimize.least_squares(err, p0, x_scale='jac', max_nfev=20000, xtol=1e-15, ftol=1e-15)
    return unpack(fit.x)


def design_c():
    s = -2 * np.pi * F1
    zp = (1 + s / (2 * FS)) / (1 - s / (2 * FS))
    a1 = np.poly([zp, zp])
    g1 = np.abs(np.polyval(a1, -1.0)) / 4.0  # unity gain at the Nyquist frequency
    sec1_b = g1 * np.array([1.0, -2.0, 1.0])

    def unpack(p):
        # p: g2, d1, d2, c3, c4
        return p[0] * np.array([1.0, p[1], p[2]]), np.array([1.0, p[3], p[4]])

    def err(p):
        b2, a2 = unpack(p)
        h = response(sec1_b, a1) * response(b2, a2) * C_NORM
        return WEIGHT * (db(h) - db(analogue_c(GRID)))

    zb, pb, kb = signal.bilinear_zpk([], -2 * np.pi * np.array([F4, F4]), (2 * np.pi * F4) ** 2, FS)
    bb, ab = signal.zpk2tf(zb, pb, kb)
    p0 = np.array([bb[0], bb[1] / bb[0], bb[2] / bb[0], ab[1], ab[2]])
    fit = optimize.least_squares(err, p0, x_scale='jac', max_nfev=20000, xtol=1e-15, ftol=1e-15)
    b2, a2 = unpack(fit.x)
    return g1, a1, b2, a2


def main():
    b, a = design_a()
    assert np.all(np.abs(np.roots(a)) < 1), "A filter unstable"
    g1, a1, b2, a2 = design_c()
    assert np.all(np.abs(np.roots(a1)) < 1) and np.all(np.abs(np.roots(a2)) < 1)

    fmt = lambda v: f"{v:.17g}"
    print("// A weighting at 44100 Hz (y[n] = sum b[k] x[n-k] + sum a[k] y[n-k])")
    print("b =", ", ".join(fmt(v) for v in b))
    print("a =", ", ".join(fmt(-v) for v in a[1:]))
    print("// C weighting at 44100 Hz")
    print("g1 =", fmt(g1), " c1 =", fmt(a1[1]), " c2 =", fmt(a1[2]))
    print("g2 =", fmt(b2[0]), " d1 =", fmt(b2[1] / b2[0]), " d2 =", fmt(b2[2] / b2[0]),
          " c3 =", fmt(a2[1]), " c4 =", fmt(a2[2]))

    third = 1000 * 10 ** (0.1 * (np.arange(12, 44) - 30))
    ha = db(response(b, a, 2 * np.pi * third / FS)) - db(analogue_a(third))
    hc = (db(response(g1 * np.array([1, -2, 1]), a1, 2 * np.pi * third / FS)
             * response(b2, a2, 2 * np.pi * third / FS) * C_NORM) - db(analogue_c(third)))
    print("\n   f/Hz   A-analogue/dB   C-analogue/dB")
    for f, ea, ec in zip(third, ha, hc):
        print(f"{f:8.1f}  {ea:+8.3f}  {ec:+8.3f}")


if __name__ == "__main__":
    main()
