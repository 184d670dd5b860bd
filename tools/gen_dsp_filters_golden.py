#!/usr/bin/python3
"""Writes the reference data the Dsp filter tests compare against.

Run with the system Python (numpy + scipy):
    /usr/bin/python3 tools/gen_dsp_filters_golden.py
Output: tests/dsp/filters/golden/*.json (committed; the C++ tests never run Python).

References:
  butterworth.json  scipy.signal.butter(..., output='sos') magnitudes, low/high pass
                    orders 1-8 and band pass orders 1-8, on a log grid 20 Hz - 20 kHz
  butterworth_bandstop.json
                    scipy.signal.butter(..., 'bandstop', output='sos') magnitudes,
                    orders 1-8, on the same grid
  rbj_exact.json    cookbook coefficients and scipy.signal.freqz responses of the
                    exact RBJ designs (low, high, band pass, band stop, all pass) and
                    of the exact high shelf
  rbj_bandpass1.json
                    cookbook coefficients and scipy.signal.freqz responses of the
                    band pass with 0 dB peak gain, its numerator scaled by the
                    bandwidth in octaves (the library's band pass 1)
  rbj_approx.json   an independent port of the approximated shelves and bell
                    (parabolic sine, bit-level square root)
  eq_band.json      scipy.signal.freqz magnitudes of the equaliser band's exact RBJ
                    shapes (low/high pass, band pass, notch, all pass), with the
                    band's own mapping of Q to bandwidth
  df2.json          scipy.signal.sosfilt of a seeded input with the alternating
                    1e-8 offset subtracted at the first section
"""
import json
import math
import os
import struct

import numpy as np
from scipy import signal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "dsp", "filters", "golden")
TWO_PI = 6.283185307179586
PI = 3.141592653589793

GRID = [float(f) for f in np.geomspace(20.0, 20000.0, 61)]


def mag_db(h):
    m = np.abs(h)
    with np.errstate(divide="ignore"):
        return [float(v) if np.isfinite(v) else -1000.0 for v in 20 * np.log10(m)]


def butterworth():
    cases = []
    for fs, fcs in ((44100.0, (60.0, 1000.0, 12000.0)), (96000.0, (30.0, 5000.0, 30000.0))):
        for btype in ("lowpass", "highpass"):
            for order in range(1, 9):
                for fc in fcs:
                    sos = signal.butter(order, fc, btype=btype, fs=fs, output="sos")
                    _, h = signal.sosfreqz(sos, worN=GRID, fs=fs)
                    cases.append({"type": btype, "order": order, "fs": fs, "fc": fc, "db": mag_db(h)})
    bands = []
    for fs, pairs in ((44100.0, ((1000.0, 500.0), (3000.0, 3000.0), (250.0, 100.0))),
                      (48000.0, ((8000.0, 4000.0), (440.0, 440.0)))):
        for order in range(1, 9):
            for center, width in pairs:
                f1 = center - width / 2
                f2 = center + width / 2
                sos = signal.butter(order, [f1, f2], btype="bandpass", fs=fs, output="sos")
                _, h = signal.sosfreqz(sos, worN=GRID, fs=fs)
                bands.append({"order": order, "fs": fs, "center": center, "width": width, "db": mag_db(h)})
    return {"grid": GRID, "lowhigh": cases, "bandpass": bands}


def butterworth_bandstop():
    """Band edges at centre -+ width / 2, as the library's band transforms take them;
    the last pair lies above a quarter of the rate (gain fixed at 0 Hz there)."""
    bands = []
    for fs, pairs in ((44100.0, ((1000.0, 500.0), (3000.0, 3000.0), (250.0, 100.0), (15000.0, 6000.0))),
                      (48000.0, ((8000.0, 4000.0), (440.0, 440.0)))):
        for order in range(1, 9):
            for center, width in pairs:
                sos = signal.butter(order, [center - width / 2, center + width / 2], btype="bandstop", fs=fs,
                                    output="sos")
                _, h = signal.sosfreqz(sos, worN=GRID, fs=fs)
                bands.append({"order": order, "fs": fs, "center": center, "width": width, "db": mag_db(h)})
    return {"grid": GRID, "bandstop": bands}


def cookbook(kind, fs, f, p):
    w0 = f * TWO_PI / fs
    cs = math.cos(w0)
    sn = math.sin(w0)
    if kind in ("lowpass", "highpass", "allpass"):
        al = sn / (2 * p)
    else:
        al = sn * math.sinh(math.log(2) / 2 * p * w0 / sn)
    a = [1 + al, -2 * cs, 1 - al]
    if kind == "lowpass":
        b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
    elif kind == "highpass":
        b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
    elif kind == "bandpass":  # constant 0 dB peak gain
        b = [al, 0.0, -al]
    elif kind == "bandstop":
        b = [1.0, -2 * cs, 1.0]
    elif kind == "allpass":
        b = [1 - al, -2 * cs, 1 + al]
    return b, a


def cookbook_high_shelf(fs, f, gain_db, slope):
    A = 10 ** (gain_db / 40)
    w0 = TWO_PI * f / fs
    cs = math.cos(w0)
    alpha = math.sin(w0) / 2 * math.sqrt((A + 1 / A) * (1 / slope - 1) + 2)
    sa = 2 * math.sqrt(A) * alpha
    b = [A * ((A + 1) + (A - 1) * cs + sa), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - sa)]
    a = [(A + 1) - (A - 1) * cs + sa, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - sa]
    return b, a


def response_case(b, a, fs):
    bn = [x / a[0] for x in b]
    an = [1.0, a[1] / a[0], a[2] / a[0]]
    _, h = signal.freqz(bn, an, worN=GRID, fs=fs)
    return {"b": bn, "a": an, "re": [float(v) for v in h.real], "im": [float(v) for v in h.imag]}


def rbj_exact():
    cases = []
    for kind, params in (("lowpass", (0.5, 0.707, 1.0, 4.0)), ("highpass", (0.5, 0.707, 2.0)),
                         ("allpass", (0.3, 1.0, 6.0)), ("bandpass", (0.25, 1.0, 3.0)),
                         ("bandstop", (0.2, 1.0, 2.5))):
        for fs in (44100.0, 48000.0, 96000.0):
            for f in (35.0, 1000.0, 15000.0):
                for p in params:
                    c = response_case(*cookbook(kind, fs, f, p), fs)
                    c.update({"type": kind, "fs": fs, "f": f, "p": p})
                    cases.append(c)
    shelves = []
    for fs in (44100.0, 48000.0):
        for f in (100.0, 2000.0, 9000.0):
            for g in (-12.0, -3.0, 6.0, 18.0):
                for s in (0.5, 1.0, 1.7):
                    c = response_case(*cookbook_high_shelf(fs, f, g, s), fs)
                    c.update({"fs": fs, "f": f, "gain": g, "slope": s})
                    shelves.append(c)
    return {"grid": GRID, "designs": cases, "highShelfExact": shelves}


def rbj_bandpass1():
    cases = []
    for fs in (44100.0, 48000.0, 96000.0):
        for f in (35.0, 1000.0, 15000.0):
            for bw in (0.25, 1.0, 3.0):
                b, a = cookbook("bandpass", fs, f, bw)
                c = response_case([bw * x for x in b], a, fs)
                c.update({"fs": fs, "f": f, "p": bw})
                cases.append(c)
    return {"grid": GRID, "designs": cases}


# --- independent port of the approximated designs ---------------------------

def fast_sin(x):
    return 1.27323954 * x - 0.405284735 * x * abs(x)


def fast_sqrt(x):
    (bits,) = struct.unpack("<q", struct.pack("<d", x))
    bits = (bits >> 1) + 0x1FF8000000000000
    (r,) = struct.unpack("<d", struct.pack("<q", bits))
    return r


def angles(w0):
    w = w0
    if w < -PI:
        w += 2 * PI
    elif w > PI:
        w -= 2 * PI
    x = w + 1.5707963267948966
    if x > PI:
        x -= 2 * PI
    return w, x


def approx_shelf(high, fs, f, gain, slope):
    A = math.pow(10.0, gain / 40)
    w0 = f * TWO_PI / fs
    w, x = angles(w0)
    sn = fast_sin(w)
    cs = fast_sin(x)
    q = fast_sqrt(abs((1 / A + A) * (1 / slope - 1) + 2))
    sA = fast_sqrt(A)
    beta = (sn * 0.5 * q) * (sA * 2)
    ap, am = A + 1, A - 1
    if not high:
        a = [ap + am * cs + beta, -2 * (ap * cs + am), ap + am * cs - beta]
        b = [A * (ap - am * cs + beta), 2 * A * (am - ap * cs), A * (ap - am * cs - beta)]
    else:
        a = [ap - am * cs + beta, 2 * (am - ap * cs), ap - am * cs - beta]
        b = [A * (ap + am * cs + beta), -2 * A * (ap * cs + am), A * (ap + am * cs - beta)]
    return b, a


def approx_bell(fs, f, gain, bw):
    A = math.pow(10.0, gain * 0.025)
    w0 = f * TWO_PI / fs
    w, x = angles(w0)
    sn = fast_sin(w)
    sn = sn + 0.225 * (sn * abs(sn) - sn)
    cs = fast_sin(x)
    cs = cs + 0.225 * (cs * abs(cs) - cs)
    al = sn * math.sinh(bw * 0.34657359027997264 * w0 / sn) if sn != 0 else 0.0
    a = [1 + al / A, -2 * cs, 1 - al / A]
    b = [1 + al * A, -2 * cs, 1 - al * A]
    return b, a


def rbj_approx():
    rng = np.random.RandomState(20261212)
    cases = []
    for i in range(60):
        fs = float(rng.choice([44100.0, 48000.0, 88200.0, 96000.0]))
        f = float(np.exp(rng.uniform(np.log(20.0), np.log(0.45 * fs))))
        gain = float(rng.uniform(-24, 24))
        kind = ("lowshelf", "highshelf", "bandshelf")[i % 3]
        if kind == "bandshelf":
            p = float(rng.uniform(0.05, 4.0))
            b, a = approx_bell(fs, f, gain, p)
        else:
            p = float(rng.uniform(0.3, 2.0))
            b, a = approx_shelf(kind == "highshelf", fs, f, gain, p)
        c = response_case(b, a, fs)
        c.update({"type": kind, "fs": fs, "f": f, "gain": gain, "p": p, "a0": a[0]})
        cases.append(c)
    return {"seed": 20261212, "grid": GRID, "designs": cases}


def df2():
    rng = np.random.RandomState(7)
    n = 300
    x = rng.uniform(-1.0, 1.0, n)
    d = np.array([1e-8 if i % 2 == 0 else -1e-8 for i in range(n)])
    out = []
    for name, sos in (("butter5", signal.butter(5, 2000.0, fs=48000.0, output="sos")),
                      ("cheby_bp", signal.cheby1(3, 1.0, [300.0, 3000.0], btype="bandpass", fs=44100.0, output="sos"))):
        y = signal.sosfilt(sos, x - d)
        out.append({"name": name, "sos": [[float(v) for v in row] for row in sos], "y": [float(v) for v in y]})
    # Silence: what the offset alone produces through the first filter.
    ys = signal.sosfilt(signal.butter(5, 2000.0, fs=48000.0, output="sos"), -d[:64])
    return {"x": [float(v) for v in x], "filters": out, "silenceButter5": [float(v) for v in ys]}


def eq_band():
    """The band maps Q to the RBJ parameters: Q itself (low/high/all pass), or a
    bandwidth in octaves N = log2(1 + u + sqrt(u)), u = 1 / (2 m^2), with m = 3q
    for the band-pass design and m = q for the band stop."""
    shapes = {0: "lowpass", 2: "highpass", 10: "bandpass", 12: "bandstop", 13: "allpass"}
    freqs = [float(f) for f in np.geomspace(20.0, 20000.0, 25)]
    cases = []
    for fs in (44100.0, 48000.0):
        for shape, kind in shapes.items():
            for f in (100.0, 1000.0, 8000.0):
                for q in (0.5, 1.0, 4.0):
                    qc = max(0.1, min(q, 8.0))
                    if kind in ("bandpass", "bandstop"):
                        m = 3 * qc if kind == "bandpass" else qc
                        u = 1 / (2 * m * m)
                        p = math.log2(1 + u + math.sqrt(u))
                    else:
                        p = qc
                    b, a = cookbook(kind, fs, f, p)
                    _, h = signal.freqz(b, a, worN=freqs, fs=fs)
                    cases.append({"shape": shape, "fs": fs, "f": f, "q": q, "mag": [float(v) for v in np.abs(h)]})
    return {"freqs": freqs, "cases": cases}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in (("butterworth", butterworth), ("butterworth_bandstop", butterworth_bandstop),
                     ("rbj_exact", rbj_exact), ("rbj_bandpass1", rbj_bandpass1), ("rbj_approx", rbj_approx),
                     ("df2", df2), ("eq_band", eq_band)):
        path = os.path.join(OUT, name + ".json")
        with open(path, "w") as fh:
            json.dump(fn(), fh, separators=(",", ":"))
            fh.write("\n")
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
