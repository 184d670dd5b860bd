#!/usr/bin/python3
"""Writes the reference output of gliding (smoothed) filters for
tests/dsp/filters/smoothed_glide_golden_test.cpp.

A model written from the filter descriptions, not from the C++:
  - the RBJ low pass (library sine and cosine), low shelf (parabolic sine and
    cosine, bit-level square root) and band shelf (refined parabola, sinh),
    each normalised by a0;
  - Direct Form II with the anti-denormal offset d that alternates +1e-8,
    -1e-8, ... from the first sample after construction:
    w = x - a1 v1 - a2 v2 - d, y = (b0 w + b1 v1) + b2 v2;
  - the glide: the first application takes effect at once; every later one
    starts a transition of T samples from the values reached, each parameter
    except position 1 moving by a fixed step (target - reached) / T per sample,
    position 1 taking its new value on the first sample, the coefficients
    recomputed from the transition values for every transition sample; then
    the target design runs.

Cases (48 kHz, T = 480, seeded noise of 1500 samples, blocks cut unevenly):
  bell_gain_and_width   band shelf 1 kHz: 0 dB, 1 octave -> +9 dB, 0.4 octave
  lowpass_q             low pass: 2 kHz, Q 0.7 -> 3 kHz (jumps), Q 4
  lowshelf_restart      low shelf 200 Hz: -6 dB, slope 1 -> +6 dB, slope 0.5, and
                        a second change 150 samples into the glide (restart from
                        the values reached)

Output: tests/dsp/filters/golden/glide.json.
Run from anywhere:  /usr/bin/python3 tools/gen_glide_golden.py
"""
import json
import math
import os
import struct

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "dsp", "filters", "golden")
PI = 3.141592653589793
TWO_PI = 6.283185307179586
HALF_PI = 1.5707963267948966
FS = 48000.0
T = 480
FRAMES = 1500
SEED = 1103


def fast_sin(x):
    return 1.27323954 * x - 0.405284735 * x * abs(x)


def fast_sqrt(x):
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    bits = (bits >> 1) + 0x1FF8000000000000
    return struct.unpack("<d", struct.pack("<q", bits))[0]


def wrapped(w0):
    w = w0
    if w < -PI:
        w += TWO_PI
    elif w > PI:
        w -= TWO_PI
    x = w + HALF_PI
    if x > PI:
        x -= TWO_PI
    return w, x


def normalised(a0, a1, a2, b0, b1, b2):
    return (a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0)


def low_pass(p):
    fs, f, q = p[0], p[1], p[2]
    w0 = f * TWO_PI / fs
    cs, sn = math.cos(w0), math.sin(w0)
    al = sn / (2 * q)
    return normalised(1 + al, -2 * cs, 1 - al, (1 - cs) * 0.5, 1 - cs, (1 - cs) * 0.5)


def low_shelf(p):
    fs, f, gain, slope = p[0], p[1], p[2], p[3]
    A = math.pow(10.0, gain / 40)
    w, x = wrapped(f * TWO_PI / fs)
    sn, cs = fast_sin(w), fast_sin(x)
    q = fast_sqrt(abs((1 / A + A) * (1 / slope - 1) + 2))
    beta = (sn * 0.5 * q) * (fast_sqrt(A) * 2)
    ap, am = A + 1, A - 1
    return normalised(ap + am * cs + beta, -2 * (ap * cs + am), ap + am * cs - beta, A * (ap - am * cs + beta),
                      2 * A * (am - ap * cs), A * (ap - am * cs - beta))


def band_shelf(p):
    fs, f, gain, bw = p[0], p[1], p[2], p[3]
    A = math.pow(10.0, gain * 0.025)
    w0 = f * TWO_PI / fs
    w, x = wrapped(w0)
    sn = fast_sin(w)
    sn = sn + 0.225 * (sn * abs(sn) - sn)
    cs = fast_sin(x)
    cs = cs + 0.225 * (cs * abs(cs) - cs)
    al = sn * math.sinh(bw * 0.34657359027997264 * w0 / sn) if sn != 0 else 0.0
    return normalised(1 + al / A, -2 * cs, 1 - al / A, 1 + al * A, -2 * cs, 1 - al * A)


DESIGNS = {"lowpass": (low_pass, 3), "lowshelf": (low_shelf, 4), "bandshelf": (band_shelf, 4)}


class Smoothed:
    def __init__(self, design, transition):
        self.design, self.n = DESIGNS[design]
        self.T = transition
        self.remaining = -1
        self.params = None
        self.trans = None
        self.step = None
        self.v1 = self.v2 = 0.0
        self.offset = 1e-8

    def apply(self, values):
        self.params = list(values)
        if self.remaining < 0:
            self.remaining = 0
            self.trans = list(values)
        else:
            self.remaining = self.T
            self.step = [0.0 if p == 1 else (self.params[p] - self.trans[p]) * (1.0 / self.T)
                         for p in range(self.n)]

    def df2(self, x, coef):
        a1, a2, b0, b1, b2 = coef
        d = self.offset
        self.offset = -d
        w = x - a1 * self.v1 - a2 * self.v2 - d
        y = (b0 * w + b1 * self.v1) + b2 * self.v2
        self.v2 = self.v1
        self.v1 = w
        return y

    def process(self, block):
        out = []
        for x in block:
            if self.remaining > 0:
                for p in range(self.n):
                    if p != 1:
                        self.trans[p] += self.step[p]
                self.trans[1] = self.params[1]
                out.append(self.df2(x, self.design(self.trans)))
                self.remaining -= 1
                if self.remaining == 0:
                    self.trans = list(self.params)
            else:
                out.append(self.df2(x, self.design(self.params)))
        return out


def run(design, events, x, blocks):
    """events: {sample index: parameter values}, applied before that sample's block."""
    f = Smoothed(design, T)
    out = []
    pos = 0
    k = 0
    while pos < len(x):
        if pos in events:
            f.apply(events[pos])
        n = min(blocks[k % len(blocks)], len(x) - pos)
        nxt = [e for e in events if pos < e < pos + n]
        if nxt:
            n = nxt[0] - pos
        out += f.process(x[pos:pos + n])
        pos += n
        k += 1
    return out


def main():
    rng = np.random.default_rng(SEED)
    x = [float(v) for v in rng.uniform(-0.5, 0.5, FRAMES)]
    blocks = [100, 37, 1, 250, 64]
    cases = [
        {"name": "bell_gain_and_width", "design": "bandshelf",
         "events": {0: [FS, 1000.0, 0.0, 1.0], 200: [FS, 1000.0, 9.0, 0.4]}},
        {"name": "lowpass_q", "design": "lowpass",
         "events": {0: [FS, 2000.0, 0.7], 200: [FS, 3000.0, 4.0]}},
        {"name": "lowshelf_restart", "design": "lowshelf",
         "events": {0: [FS, 200.0, -6.0, 1.0], 200: [FS, 200.0, 6.0, 0.5], 350: [FS, 200.0, 0.0, 2.0]}},
    ]
    doc = {"transition": T, "blocks": blocks, "input": x, "cases": []}
    for c in cases:
        y = run(c["design"], c["events"], x, blocks)
        doc["cases"].append({"name": c["name"], "design": c["design"],
                             "events": [{"at": k, "values": v} for k, v in sorted(c["events"].items())],
                             "output": y})
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "glide.json"), "w") as fh:
        json.dump(doc, fh)
        fh.write("\n")


if __name__ == "__main__":
    main()
