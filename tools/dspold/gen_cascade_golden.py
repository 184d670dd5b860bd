#!/usr/bin/python3
"""Writes the golden files of the DspOld cascade processing tests.

cascade_lfilter.txt: second-order-section cascades run over seeded input with
scipy.signal.lfilter, one section after the other: the reference for both
Direct Forms of DspOld::CascadeFilter.

Format, one record per line, whitespace separated:
  case <name> <stages> <channels> <frames>
  stage <b0> <b1> <b2> <a1> <a2>        (scipy convention, a0 = 1)
  input <frames*channels values, interleaved>
  output <frames*channels values, interleaved>
Input samples are rounded to float32 so the float paths see the same input.

Run from the repository root:  /usr/bin/python3 tools/dspold/gen_cascade_golden.py
"""
import os
import numpy as np
from scipy import signal

SEED = 20261212
ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "dsp", "filters", "old", "golden")


def allpass_sos(f, q):
    # Closed form of the second-order all-pass: zeros at the reciprocals of the poles.
    w = 2 * np.pi * f
    alpha = np.sin(w) / (2 * q)
    a = np.array([1 + alpha, -2 * np.cos(w), 1 - alpha])
    b = a[::-1]
    return np.concatenate([b / a[0], a / a[0]])


def cases(rng):
    out = []
    out.append(("allpass_1k_q05", np.array([allpass_sos(1000 / 48000, 0.5)])))
    out.append(("allpass_pair", np.array([allpass_sos(0.01, 0.5), allpass_sos(0.31, 2.0)])))
    out.append(("butter4_lowpass", signal.butter(4, 0.2, output="sos")))
    out.append(("cheby1_6_highpass", signal.cheby1(6, 1.0, 0.1, btype="highpass", output="sos")))
    out.append(("ellip4_bandpass", signal.ellip(2, 0.5, 40, [0.1, 0.3], btype="bandpass", output="sos")))
    return out


def write_case(fh, name, sos, channels, frames, rng):
    x = rng.normal(0.0, 0.4, size=(frames, channels))
    x[0, :] = 1.0  # an impulse on top exposes the start of the response
    x = x.astype(np.float32).astype(np.float64)
    y = np.empty_like(x)
    for c in range(channels):
        v = x[:, c]
        for section in sos:
            v = signal.lfilter(section[:3], section[3:], v)
        y[:, c] = v
    fh.write(f"case {name} {len(sos)} {channels} {frames}\n")
    for s in sos:
        b0, b1, b2, a0, a1, a2 = s
        assert abs(a0 - 1.0) < 1e-15
        fh.write("stage " + " ".join(f"{v:.17g}" for v in (b0, b1, b2, a1, a2)) + "\n")
    fh.write("input " + " ".join(f"{v:.17g}" for v in x.reshape(-1)) + "\n")
    fh.write("output " + " ".join(f"{v:.17g}" for v in y.reshape(-1)) + "\n")


def main():
    rng = np.random.default_rng(SEED)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "cascade_lfilter.txt"), "w") as fh:
        for name, sos in cases(rng):
            for channels in (1, 2):
                write_case(fh, f"{name}_{channels}ch", sos, channels, 301, rng)


if __name__ == "__main__":
    main()
