#!/usr/bin/python3
"""Writes the reference traces of the advanced room's ray tracer for
tests/dsp/engine/room_trace_golden_test.cpp.

A model of the tracer written from its description, not from its C++: the
room scale, tap cap, energy floor, rays per source and energy per ray; the
golden-angle spiral of directions; the bounce loop (nearest boundary, receiver
capture from the second segment on, band weights from a surface's crossover,
specular reflection, scattering drawn from the 31-bit linear congruential
sequence, band losses, edge accumulation, the 1e-4 m restart off the surface);
the gain normalisation and every tap's one-pole filter coefficients.

Scenes (two): seeded rooms with scattering on every surface, a crossover on
some surfaces and low-pass / high-pass edges on others, two sources and two
receivers. The second traces downward rays with adaptive ray counts, radius
compensation and long bounce limits, so the bounce-count term of the
scattering takes over.

Output: tests/dsp/engine/golden/room_trace.json: per scene the settings, the
tap list (distance, delay, gain, edges, source, receiver, low-pass and
high-pass coefficients b0 b1 a1), the seed after the trace, the number of
recorded segments and, for the first scene, every segment (start, direction,
energy, band amplitudes, path length, edges).

Run from anywhere:  /usr/bin/python3 tools/engine/gen_room_trace_golden.py
"""
import json
import math
import os

import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "tests", "dsp", "engine", "golden")

SPEED = 343.0
GOLDEN_ANGLE = 2.399963229728653
EPS_DIR = 1e-6
NO_HIT = 1e30
OFFSET = 1e-4
ENERGY_STOP = 1e-6
NORM_EPS = 1e-9
NORMALS = [(1.0, 0.0, 0.0), (-1.0, 0.0, 0.0), (0.0, -1.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, -1.0),
           (0.0, 0.0, 1.0)]


def rnd(v):
    """Nearest integer, halves away from zero, for the non-negative counts."""
    return int(math.floor(v + 0.5)) if v > 0 else 0


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


def surface(refl_low, refl_high, scat_low, scat_high, crossover=None, low_pass=20000.0, high_pass=20.0):
    return {"reflectanceLow": refl_low, "reflectanceHigh": refl_high, "scatteringLow": scat_low,
            "scatteringHigh": scat_high, "crossoverGiven": crossover is not None,
            "crossoverHz": crossover if crossover is not None else 700.0, "lowPassHz": low_pass,
            "highPassHz": high_pass}


def one_pole(edge_hz, fs, kind):
    ratio = float(np.float32(edge_hz) / np.float32(fs))
    t = math.pow(2.718281828459045, ratio * -6.283185307179586)
    if kind == "low":
        return [1.0 - t, 0.0, t]
    return [0.5 * (1.0 + t), -0.5 * (1.0 + t), t]


class Lcg:
    def __init__(self, seed):
        self.seed = seed

    def next_signed(self):
        self.seed = (self.seed * 1103515245 + 12345) & 0x7FFFFFFF
        return 2.0 * self.seed / 2147483648.0 - 1.0


def trace(s):
    n = max(s["rayCount"], 1)
    S = 2 if s["sourceCount"] >= 2 else 1
    w, l, h = s["width"], s["length"], s["height"]
    down = s["downwardRays"]

    g = math.pow(max(0.05, math.sqrt(w * w + l * l) / 18.0), 0.9)
    if down:
        g *= 1.15
    g = clamp(g, 0.22, 8.0)
    A = rnd(n * S * g)
    cap1 = rnd((0.3 * clamp(s["density"], 0.0, 1.0) + 0.45) * A)
    lo = min(max(rnd(g * 300.0), 180), 1600)
    hi = max(rnd(g * 2200.0), 800)
    cap = min(min(hi, max(lo, cap1)), 500000)
    if down:
        cap = rnd(cap * 0.85)
    floor = max(2e-7, (7e-7 if down else 1.4e-6) / math.sqrt(max(g, 1.0)))
    boost = min(g * 0.25, 1.0) * 0.08

    rr = s["receiverRadius"]
    R = rr + s["captureRadius"]
    radii = rr > 0 and R > 0
    ratio = rr / R if radii else 1.0
    N = clamp(rnd(s["rayCount"] * g), 1, 12000)
    if s["adaptiveRayCount"] and radii:
        base = 0.5 if down else 0.28
        N = clamp(max(rnd(min(0.7, base + boost) * N), rnd(ratio * N)), 1, 12000)
    m = N if s["adaptiveRayCount"] else n
    c = ratio if (s["radiusCompensation"] and radii) else 1.0
    E = 100.0 / m * c
    if down:
        E *= 1.45

    receivers = 2 if s["receiverMode"] != 0 else 1
    limit = min(s["maxBounces"], 10000)
    rng = Lcg(s["seed"])
    taps = []
    segments = []

    def add(distance, gain, low, high, src, rcv):
        if gain < floor:
            return False
        taps.append({"distance": distance, "delay": distance / SPEED, "gain": gain, "lowPassHz": low,
                     "highPassHz": high, "source": src, "receiver": rcv})
        return len(taps) >= cap

    def nearest(p, d):
        best = (NO_HIT, None, None)
        x, y, z = p
        dx, dy, dz = d
        if dx > EPS_DIR or dx < -EPS_DIR:
            plane = w if dx > 0 else 0.0
            t = (plane - x) / dx
            if EPS_DIR < t < NO_HIT:
                hy, hz = y + t * dy, z + t * dz
                if 0.0 <= hy <= l and 0.0 <= hz <= h:
                    best = (t, (plane, hy, hz), 1 if dx > 0 else 0)
        if dy > EPS_DIR or dy < -EPS_DIR:
            plane = l if dy > 0 else 0.0
            t = (plane - y) / dy
            if t > EPS_DIR and t < best[0]:
                hx, hz = x + t * dx, z + t * dz
                if 0.0 <= hx <= w and 0.0 <= hz <= h:
                    best = (t, (hx, plane, hz), 2 if dy > 0 else 3)
        up = dz > EPS_DIR and not down
        if up or dz < -EPS_DIR:
            plane = h if up else 0.0
            t = (plane - z) / dz
            if t > EPS_DIR and t < best[0]:
                hx, hy = x + t * dx, y + t * dy
                if 0.0 <= hx <= w and 0.0 <= hy <= l:
                    best = (t, (hx, hy, plane), 4 if up else 5)
        return best

    def normalise(v):
        length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
        if length > NORM_EPS:
            return [v[0] / length, v[1] / length, v[2] / length]
        return v

    def reflect(v, nrm):
        k = 2.0 * (v[0] * nrm[0] + v[1] * nrm[1] + v[2] * nrm[2])
        return [v[0] - k * nrm[0], v[1] - k * nrm[1], v[2] - k * nrm[2]]

    full = False
    for src in range(S):
        if full:
            break
        o = s["sources"][src]
        for rc in range(receivers):
            if full:
                break
            r = s["receivers"][rc]
            d = max(0.1, math.sqrt((r[0] - o[0]) ** 2 + (r[1] - o[1]) ** 2 + (r[2] - o[2]) ** 2))
            full = add(d, E * math.exp(-0.01 * d), 20000.0, 20.0, src, rc)
        k = float(max(N, 2) - 1)
        for i in range(N):
            if full:
                break
            u = 1.0 - 2.0 * i / k
            radial = math.sqrt(max(0.0, 1.0 - u * u))
            phi = i * GOLDEN_ANGLE
            pos = list(o)
            d = [radial * math.cos(phi), u, radial * math.sin(phi)]
            if down:
                d[2] = -abs(d[2])
            energy, band_low, band_high, path = 1.0, 1.0, 1.0, 0.0
            lp, hp = 20000.0, 20.0
            j = 0
            while True:
                K, hit, surf_index = nearest(pos, d)
                if j >= 1:
                    for rc in range(receivers):
                        if full:
                            break
                        r = s["receivers"][rc]
                        v = (r[0] - pos[0], r[1] - pos[1], r[2] - pos[2])
                        p = v[0] * d[0] + v[1] * d[1] + v[2] * d[2]
                        if p < 0.0:
                            continue
                        q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - p * p
                        if q > R * R:
                            continue
                        entry = max(0.0, p - math.sqrt(R * R - q))
                        if entry > K:
                            continue
                        full = add(max(0.1, path + entry), E * energy, lp, hp, src, rc)
                    if full:
                        break
                segments.append(pos + d + [energy, band_low, band_high, path, lp, hp])
                if hit is None:
                    break
                sf = s["surfaces"][surf_index]
                nrm = NORMALS[surf_index]
                wl, wh = 0.5, 0.5
                if sf["crossoverGiven"]:
                    wl = clamp(math.log(clamp(sf["crossoverHz"], 20.0, 20000.0) / 20.0) / 6.907755278982137, 0.0,
                               1.0)
                    wh = 1.0 - wl
                d = reflect(d, nrm)
                sigma = max(min(0.9, j / 200.0), wl * sf["scatteringLow"] + wh * sf["scatteringHigh"])
                if sigma > 0:
                    rv = [rng.next_signed(), rng.next_signed(), rng.next_signed()]
                    rv = normalise(rv)
                    d = normalise([d[0] + sigma * rv[0], d[1] + sigma * rv[1], d[2] + sigma * rv[2]])
                    if d[0] * nrm[0] + d[1] * nrm[1] + d[2] * nrm[2] < 0.0:
                        d = reflect(d, nrm)
                band_low *= math.sqrt(max(sf["reflectanceLow"], 0.0))
                band_high *= math.sqrt(max(sf["reflectanceHigh"], 0.0))
                energy = wl * band_low + wh * band_high
                if energy <= ENERGY_STOP:
                    break
                lp = min(lp, sf["lowPassHz"])
                hp = max(hp, sf["highPassHz"])
                path += K
                pos = [hit[0] + OFFSET * nrm[0], hit[1] + OFFSET * nrm[1], hit[2] + OFFSET * nrm[2]]
                j += 1
                if j >= limit:
                    break

    total = sum(t["gain"] ** 2 for t in taps)
    if total > 1e-18:
        scale = min(min(80.0, 20.0 * math.sqrt(max(g, 1.0))), max(0.2, 1.35 / math.sqrt(total)))
        for t in taps:
            t["gain"] *= scale
    for t in taps:
        t["low"] = one_pole(t["lowPassHz"], s["sampleRate"], "low")
        t["high"] = one_pole(t["highPassHz"], s["sampleRate"], "high")
    return {"taps": taps, "seed": rng.seed, "segments": segments, "tapCap": cap, "raysPerSource": N}


def scenes():
    a = {
        "name": "small room, crossovers and edges",
        "sampleRate": 48000.0, "width": 4.0, "length": 5.0, "height": 3.0, "sourceCount": 2,
        "sources": [[1.2, 1.0, 1.1], [2.8, 1.0, 1.1]],
        "receivers": [[1.91, 3.0, 1.2], [2.09, 3.0, 1.2]],
        "receiverMode": 2, "receiverRadius": 0.3, "captureRadius": 0.2,
        "radiusCompensation": False, "adaptiveRayCount": False,
        "surfaces": [surface(0.74, 0.66, 0.30, 0.55, crossover=700.0),
                     surface(0.82, 0.58, 0.20, 0.70, crossover=250.0),
                     surface(0.70, 0.70, 0.45, 0.45, low_pass=8000.0, high_pass=100.0),
                     surface(0.66, 0.78, 0.10, 0.35, crossover=3000.0),
                     surface(0.60, 0.50, 0.60, 0.25, low_pass=12000.0, high_pass=40.0),
                     surface(0.50, 0.40, 0.35, 0.15, crossover=120.0)],
        "rayCount": 200, "maxBounces": 40, "density": 0.5, "downwardRays": False, "seed": 12345,
    }
    b = {
        "name": "large room, adaptive count, long bounces",
        "sampleRate": 44100.0, "width": 6.0, "length": 7.0, "height": 3.2, "sourceCount": 2,
        "sources": [[2.0, 1.2, 1.3], [4.0, 1.2, 1.3]],
        "receivers": [[2.91, 4.2, 1.2], [3.09, 4.2, 1.2]],
        "receiverMode": 1, "receiverRadius": 0.06, "captureRadius": 0.04,
        "radiusCompensation": True, "adaptiveRayCount": True,
        "surfaces": [surface(0.97, 0.95, 0.25, 0.30, crossover=700.0),
                     surface(0.97, 0.95, 0.25, 0.30, crossover=700.0),
                     surface(0.96, 0.94, 0.2, 0.4, low_pass=6000.0, high_pass=80.0),
                     surface(0.97, 0.97, 0.3, 0.3, crossover=1500.0),
                     surface(0.95, 0.93, 0.2, 0.2, crossover=400.0),
                     surface(0.94, 0.9, 0.3, 0.2, low_pass=16000.0, high_pass=30.0)],
        "rayCount": 60, "maxBounces": 400, "density": 0.8, "downwardRays": False, "seed": 777,
    }
    c = dict(a)
    c.update({"name": "small room, downward rays, one source, one receiver close to it", "sourceCount": 1,
              "receivers": [[1.3, 1.9, 0.9], [1.3, 1.9, 0.9]],
              "receiverMode": 0, "downwardRays": True, "rayCount": 150, "maxBounces": 60, "seed": 4242})
    return [a, b, c]


def main():
    doc = {"scenes": []}
    for k, s in enumerate(scenes()):
        r = trace(s)
        entry = {"settings": s, "tapCap": r["tapCap"], "raysPerSource": r["raysPerSource"],
                 "seedAfter": r["seed"], "segmentCount": len(r["segments"]), "taps": r["taps"]}
        if k == 0:
            entry["segments"] = r["segments"]
        doc["scenes"].append(entry)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "room_trace.json"), "w") as fh:
        json.dump(doc, fh)
        fh.write("\n")


if __name__ == "__main__":
    main()
