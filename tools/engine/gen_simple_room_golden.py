#!/usr/bin/python3
"""Writes the reference output of the simple room network (the reverberation
core of the simple room simulator) for tests/dsp/engine/simple_room_golden_test.cpp.

A model written from the network's description, not from its C++:
  - 20 input all-pass stages, centres 150 + 895 j Hz, Q 0.5, run in Direct
    Form II (w = x + a1 w1 + a2 w2 + 1e-25, feedback signs inverted), each over
    the whole block; a centre at or beyond half the rate is a pass-through stage;
  - per frame: every slot history decays by 0.612, the fourteen decayed values
    sum to S, fb = S * (2 / 14) * 1.0; line i of each channel takes
    fb + x - history_i, is a true delay of its mode period (silence until it
    has taken that many samples), then its 5200 Hz one-pole low-pass and
    165 Hz one-pole high-pass (1e-25 added to each filter's input, the pole
    exp(-2 pi f / fs) with f / fs formed in single precision; the low-pass only
    below 0.49 x the rate); its output is the new history and its share of
    the channel sum; the frame's output is each sum / 7;
  - 20 output all-pass stages, centres 100 + 895 j Hz.
Mode periods: f = 171.5 sqrt((ow/W)^2 + (od/D)^2 + (oh/H)^2) for the orders
(0,0,1) (1,0,0) (0,1,0) (1,1,0) (0,1,1) (1,0,1) (1,1,1), period =
round(fs * ((1 / f * 1000) / 1000)), halves away from zero.
The stages start with their coefficients in place (no fade-in).

Cases: two rates (48 kHz, and 22.05 kHz where the top stages pass through and
the line low-pass is on), two rooms (4 x 5 x 3 m and 6 x 7 x 3 m, the
plug-in's small and large), an impulse on both channels and a short seeded
stereo noise burst, FRAMES frames each.

Output: tests/dsp/engine/golden/simple_room_network.json (the cases, the
periods, the input bursts) and simple_room_network.bin (every case's output,
interleaved little-endian float64, in case order).

Run from anywhere:  /usr/bin/python3 tools/engine/gen_simple_room_golden.py
"""
import json
import math
import os

import numpy as np
from scipy import signal

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "tests", "dsp", "engine", "golden")
FRAMES = 6000
BURST = 240
SEED = 20240519
TWO_PI = 6.283185307179586
MODE_ORDERS = [(0, 0, 1), (1, 0, 0), (0, 1, 0), (1, 1, 0), (0, 1, 1), (1, 0, 1), (1, 1, 1)]
DECAY = 0.612
FEEDBACK_SCALE = 1.0
DAMPING = 0.7
LOW_CUT = 0.5


def round_half_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def allpass(f_norm, q=0.5):
    """(b, a) in scipy's convention for one diffusion stage."""
    if not (0.0 < f_norm < 0.5):
        return np.array([1.0, 0.0, 0.0]), np.array([1.0, 0.0, 0.0])
    w = TWO_PI * f_norm
    alpha = math.sin(w) / (2 * q)
    g = 1.0 / (1.0 + alpha)
    b0 = (1.0 - alpha) * g
    b1 = -2.0 * math.cos(w) * g
    b2 = (1.0 + alpha) * g
    # stored feedback a1 = -b1, a2 = -b0 with inverted signs: denominator 1 + b1 z^-1 + b0 z^-2
    return np.array([b0, b1, b2]), np.array([1.0, b1, b0])


def diffuse(x, fs, base):
    """Twenty stages in order over one channel; the state offset 1e-25 rides on the input."""
    y = x.copy()
    for j in range(20):
        b, a = allpass((base + 895.0 * j) / float(fs))
        y = signal.lfilter(b, a, y + 1e-25)
    return y


def one_pole(edge_hz, fs, kind):
    ratio = float(np.float32(edge_hz) / np.float32(fs))
    t = math.pow(2.718281828459045, ratio * -6.283185307179586)
    if kind == "low":
        return (1.0 - t, 0.0, t)
    return (0.5 * (1.0 + t), -0.5 * (1.0 + t), t)


def periods(fs, w, d, h):
    out = []
    for ow, od, oh in MODE_ORDERS:
        f = 171.5 * math.sqrt((ow / w) ** 2 + (od / d) ** 2 + (oh / h) ** 2)
        period_ms = (1.0 / f) * 1000.0
        out.append(round_half_away(float(fs) * (period_ms / 1000.0)))
    return out


def network(left, right, fs, w, d, h):
    frames = len(left)
    xl = diffuse(left, fs, 150.0)
    xr = diffuse(right, fs, 150.0)

    per = periods(fs, w, d, h)
    low_edge = 15000.0 - 14000.0 * DAMPING
    high_edge = 20.0 + 580.0 * LOW_CUT * LOW_CUT
    low_on = 0.0 < low_edge < 0.98 * fs / 2
    lp = one_pole(low_edge, fs, "low")
    hp = one_pole(high_edge, fs, "high")

    ring = [[[0.0] * p for p in per] for _ in range(2)]  # a delay of p samples, oldest first
    taken = [[0] * 7 for _ in range(2)]
    pos = [[0] * 7 for _ in range(2)]
    lp_state = [[[0.0, 0.0] for _ in range(7)] for _ in range(2)]  # (x1, y1)
    hp_state = [[[0.0, 0.0] for _ in range(7)] for _ in range(2)]
    hist = [[0.0] * 7, [0.0] * 7]

    def step_filter(state, coef, x):
        b0, b1, a1 = coef
        xp = x + 1e-25
        y = b0 * xp + b1 * state[0] + a1 * state[1]
        state[0] = xp
        state[1] = y
        return y

    def line(c, i, x):
        p = per[i]
        if p <= 0:
            y = 0.0
        else:
            y = ring[c][i][pos[c][i]] if taken[c][i] >= p else 0.0
            ring[c][i][pos[c][i]] = x
            pos[c][i] = (pos[c][i] + 1) % p
            taken[c][i] += 1
        if low_on:
            y = step_filter(lp_state[c][i], lp, y)
        return step_filter(hp_state[c][i], hp, y)

    out_l = np.zeros(frames)
    out_r = np.zeros(frames)
    fb_gain = (2.0 / 14.0) * FEEDBACK_SCALE
    for t in range(frames):
        s = 0.0
        for i in range(7):
            hist[0][i] = DECAY * hist[0][i]
            hist[1][i] = DECAY * hist[1][i]
            s = s + hist[0][i] + hist[1][i]
        fb = s * fb_gain
        sums = [0.0, 0.0]
        x = (xl[t], xr[t])
        for i in range(7):
            inputs = (x[0] - hist[0][i], x[1] - hist[1][i])
            for c in range(2):
                y = line(c, i, fb + inputs[c])
                hist[c][i] = y
                sums[c] += y
        out_l[t] = sums[0] / 7.0
        out_r[t] = sums[1] / 7.0

    return diffuse(out_l, fs, 100.0), diffuse(out_r, fs, 100.0), per


def main():
    rng = np.random.default_rng(SEED)
    burst = rng.uniform(-0.5, 0.5, size=(BURST, 2))
    inputs = {}
    imp = np.zeros((FRAMES, 2))
    imp[0, :] = 1.0
    inputs["impulse"] = imp
    noise = np.zeros((FRAMES, 2))
    noise[:BURST, :] = burst
    inputs["noise"] = noise

    cases = []
    blobs = []
    for fs in (48000, 22050):
        for room, (w, d) in (("small", (4.0, 5.0)), ("large", (6.0, 7.0))):
            for kind in ("impulse", "noise"):
                x = inputs[kind]
                yl, yr, per = network(x[:, 0].copy(), x[:, 1].copy(), fs, w, d, 3.0)
                y = np.empty(2 * FRAMES)
                y[0::2] = yl
                y[1::2] = yr
                assert np.all(np.isfinite(y))
                cases.append({"fs": fs, "room": room, "width": w, "depth": d, "height": 3.0,
                              "input": kind, "periods": per, "offset": len(blobs) * 2 * FRAMES})
                blobs.append(y)
    os.makedirs(OUT, exist_ok=True)
    doc = {"frames": FRAMES, "burst_frames": BURST,
           "burst": [float(v) for v in burst.reshape(-1)], "cases": cases}
    with open(os.path.join(OUT, "simple_room_network.json"), "w") as fh:
        json.dump(doc, fh, indent=1)
        fh.write("\n")
    np.concatenate(blobs).astype("<f8").tofile(os.path.join(OUT, "simple_room_network.bin"))


if __name__ == "__main__":
    main()
