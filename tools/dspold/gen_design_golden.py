#!/usr/bin/python3
"""Writes the golden files of the DspOld design tests (prototypes, transforms,
root finder, elliptic integral), all from scipy / numpy.

prototypes.txt  analog prototypes: buttap, cheb1ap, cheb2ap, besselap(norm='delay')
                scaled by 1/sqrt((2n-1) ln 2), and ellipap at the attenuation
                that order, ripple and roll-off imply.
                  proto <kind> <order> <p1> <p2>
                  poles <count> <re im>...
                  zeros <count> <re im>...      (finite zeros only)
designs.txt     complete digital designs (butter, cheby1, cheby2 in sos form),
                their complex response on a grid:
                  design <kind> <btype> <order> <fs> <cutoff> <center> <normWidth> <rp> <rs>
                  response <count> <w re im>...
roots.txt       numpy.roots of seeded polynomials:
                  poly <degree + 1> <re im>...  (constant term first)
                  roots <degree> <re im>...
ellipk.txt      scipy.special.ellipk:  <k> <K(k)>, modulus k (parameter k^2)

Run from anywhere:  /usr/bin/python3 tools/dspold/gen_design_golden.py
"""
import os
import numpy as np
from scipy import signal, special

SEED = 61215
ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "dsp", "filters", "old", "golden")


def fmt(values):
    return " ".join(f"{v:.17g}" for v in values)


def cplx(values):
    out = []
    for v in values:
        out += [np.real(v), np.imag(v)]
    return fmt(out)


def elliptic_stop_db(n, rp, rolloff):
    # Degree equation: k1 = k^n prod sn^4((2i-1)K/n, k), k = 1/(1 + rolloff).
    k = 1.0 / (1.0 + rolloff)
    K = special.ellipk(k * k)
    k1 = k ** n
    for i in range(1, n // 2 + 1):
        sn = special.ellipj((2 * i - 1) * K / n, k * k)[0]
        k1 *= sn ** 4
    eps2 = 10 ** (rp / 10) - 1
    return 10 * np.log10(1 + eps2 / k1 ** 2)


def prototypes(fh):
    for n in range(1, 9):
        z, p, _ = signal.buttap(n)
        yield "butterworth", n, 0, 0, z, p
    for n, rp in [(1, 1.0), (2, 0.5), (3, 1.0), (4, 3.0), (5, 0.1), (8, 1.0)]:
        z, p, _ = signal.cheb1ap(n, rp)
        yield "chebyshev1", n, rp, 0, z, p
    for n, rs in [(1, 40.0), (2, 30.0), (3, 40.0), (4, 60.0), (5, 50.0), (8, 80.0)]:
        z, p, _ = signal.cheb2ap(n, rs)
        yield "chebyshev2", n, rs, 0, z, p
    for n in list(range(1, 13)) + [16, 20, 25]:
        z, p, _ = signal.besselap(n, norm="delay")
        yield "bessel", n, 0, 0, z, p / np.sqrt((2 * n - 1) * np.log(2))
    for n, rp, ro in [(2, 0.5, 0.3), (3, 1.0, 0.5), (4, 1.0, 0.5), (5, 0.5, 0.2), (6, 0.1, 1.0), (7, 1.0, 0.1)]:
        z, p, _ = signal.ellipap(n, rp, elliptic_stop_db(n, rp, ro))
        yield "elliptic", n, rp, ro, z, p


def designs():
    grid = np.linspace(0.0, np.pi, 49)[1:-1]
    fs = 48000.0
    cases = []
    for kind, p in [("butter", ()), ("cheby1", (1.0,)), ("cheby2", (40.0,))]:
        for order in (1, 2, 3, 4, 5, 8):
            cases.append((kind, "lowpass", order, 3000.0, 0, 0, p))
            cases.append((kind, "highpass", order, 5000.0, 0, 0, p))
        for order in (1, 2, 3, 4):
            cases.append((kind, "bandpass", order, 0, 6000.0, 0.05, p))
            cases.append((kind, "bandstop", order, 0, 9000.0, 0.08, p))
    for kind, btype, order, fc, center, width, p in cases:
        if btype in ("lowpass", "highpass"):
            wn = 2 * fc / fs
        else:
            ww = 2 * np.pi * width
            wl = 2 * np.pi * center / fs - ww / 2
            wn = [wl / np.pi, (wl + ww) / np.pi]
        if kind == "butter":
            sos = signal.butter(order, wn, btype=btype, output="sos")
        elif kind == "cheby1":
            sos = signal.cheby1(order, p[0], wn, btype=btype, output="sos")
        else:
            sos = signal.cheby2(order, p[0], wn, btype=btype, output="sos")
        _, h = signal.sosfreqz(sos, worN=grid)
        rp = p[0] if kind == "cheby1" else 0.0
        rs = p[0] if kind == "cheby2" else 0.0
        yield kind, btype, order, fs, fc, center, width, rp, rs, grid, h


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "prototypes.txt"), "w") as fh:
        for kind, n, p1, p2, z, p in prototypes(fh):
            z = np.asarray(z)
            fh.write(f"proto {kind} {n} {p1:.17g} {p2:.17g}\n")
            fh.write(f"poles {len(p)} {cplx(p)}\n")
            fh.write(f"zeros {len(z)} {cplx(z)}\n")
    with open(os.path.join(OUT, "designs.txt"), "w") as fh:
        for kind, btype, order, fs, fc, center, width, rp, rs, grid, h in designs():
            fh.write(f"design {kind} {btype} {order} {fs:.17g} {fc:.17g} {center:.17g} {width:.17g} {rp:.17g} {rs:.17g}\n")
            vals = []
            for w, hv in zip(grid, h):
                vals += [w, hv.real, hv.imag]
            fh.write(f"response {len(grid)} {fmt(vals)}\n")
    rng = np.random.default_rng(SEED)
    with open(os.path.join(OUT, "roots.txt"), "w") as fh:
        for degree in (1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20):
            for complex_coeffs in (False, True):
                c = rng.normal(size=degree + 1)
                if complex_coeffs:
                    c = c + 1j * rng.normal(size=degree + 1)
                c = c.astype(complex)
                r = np.roots(c[::-1])  # numpy wants the highest power first
                fh.write(f"poly {len(c)} {cplx(c)}\n")
                fh.write(f"roots {degree} {cplx(r)}\n")
    with open(os.path.join(OUT, "ellipk.txt"), "w") as fh:
        for k in (0.0, 0.1, 0.3, 0.5, 1 / 1.5, 0.8, 0.9, 0.99, 0.999, 0.99999):
            fh.write(f"{k:.17g} {special.ellipk(k * k):.17g}\n")


if __name__ == "__main__":
    main()
