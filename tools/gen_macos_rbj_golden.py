#!/usr/bin/python3
"""Writes the reference data the tests of the macOS RBJ filter bank compare against.

Run with the system Python (numpy + scipy):
    /usr/bin/python3 tools/gen_macos_rbj_golden.py
Output: tests/IPlug/platform/macos/golden/rbj_bank.json (committed; the C++ tests
never run Python).

Each case is one setting of the bank (type code, sample rate, frequency, gain, Q).
Its coefficients come from the RBJ equaliser cookbook, written here in the
cookbook's own terms (alpha = sin(w0)/(2Q), A = 10^(dBgain/40), the shelves'
2*sqrt(A)*alpha, the band-pass with constant skirt gain b0 = Q*alpha), divided
by a0; the shelves take Q limited to 0.1 ... 10 as the bank does. The response is
scipy.signal.freqz of those coefficients at a log grid of frequencies below
Nyquist, kept as real and imaginary parts.
"""
import json
import math
import os

import numpy as np
from scipy import signal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "IPlug", "platform", "macos", "golden")

LOW_PASS, HIGH_PASS, PEAKING, LOW_SHELF, HIGH_SHELF, BAND_PASS = 0, 2, 4, 6, 8, 10


def cookbook(kind, fs, f0, gain_db, q):
    w0 = 2.0 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)
    alpha = sw / (2.0 * q)
    A = 10.0 ** (gain_db / 40.0)
    if kind == LOW_PASS:
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == HIGH_PASS:
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == BAND_PASS:
        b = [q * alpha, 0.0, -q * alpha]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == PEAKING:
        b = [1 + alpha * A, -2 * cw, 1 - alpha * A]
        a = [1 + alpha / A, -2 * cw, 1 - alpha / A]
    else:
        qs = min(max(q, 0.1), 10.0)
        al = sw / (2.0 * qs)
        k = 2.0 * math.sqrt(A) * al
        if kind == LOW_SHELF:
            b = [A * ((A + 1) - (A - 1) * cw + k), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - k)]
            a = [(A + 1) + (A - 1) * cw + k, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - k]
        else:
            b = [A * ((A + 1) + (A - 1) * cw + k), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - k)]
            a = [(A + 1) - (A - 1) * cw + k, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - k]
    a0 = a[0]
    return [v / a0 for v in b], [v / a0 for v in a]


CASES = [
    # type, fs, f0 (whole Hz), gain dB, Q
    (LOW_PASS, 44100, 1000, 0.0, 0.707),
    (LOW_PASS, 48000, 80, 0.0, 2.0),
    (LOW_PASS, 44100, 5000, 0.0, 50.0),  # Q used as it is
    (HIGH_PASS, 44100, 120, 0.0, 0.707),
    (HIGH_PASS, 96000, 15000, 0.0, 4.0),
    (PEAKING, 44100, 1000, 0.0, 0.707),  # the new bank: flat
    (PEAKING, 44100, 3000, 9.5, 1.4),
    (PEAKING, 48000, 60, -12.0, 8.0),
    (LOW_SHELF, 44100, 105, 6.0, 0.7),
    (LOW_SHELF, 48000, 300, -8.0, 50.0),  # Q limited to 10
    (LOW_SHELF, 44100, 200, 4.0, 0.05),  # Q limited to 0.1
    (HIGH_SHELF, 44100, 10000, -5.0, 0.7),
    (HIGH_SHELF, 96000, 4000, 7.5, 50.0),  # Q limited to 10
    (BAND_PASS, 44100, 2000, 0.0, 3.0),
    (BAND_PASS, 48000, 250, 0.0, 0.5),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    cases = []
    for kind, fs, f0, gain, q in CASES:
        b, a = cookbook(kind, fs, f0, gain, q)
        freqs = [float(f) for f in np.geomspace(20.0, 0.45 * fs, 25)]
        _, h = signal.freqz(b, a, worN=freqs, fs=fs)
        cases.append({
            "type": kind, "fs": fs, "freq": f0, "gainDb": gain, "q": q,
            "b": b, "a": [a[1], a[2]],
            "freqs": freqs, "re": [float(v.real) for v in h], "im": [float(v.imag) for v in h],
        })
    path = os.path.join(OUT, "rbj_bank.json")
    with open(path, "w") as f:
        json.dump({"cases": cases}, f, indent=1)
        f.write("\n")
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
