#!/usr/bin/python3
"""Refits the AutoEq rows of the headphone table to the product's band designs.

    /usr/bin/python3 tools/autoeq/fit_bands.py [--lib PATH] [--tsv PATH] [--out PATH] [--jobs N]
    /usr/bin/python3 tools/autoeq/fit_bands.py --rows N,M,... [--update]
    /usr/bin/python3 tools/autoeq/fit_bands.py --report
    /usr/bin/python3 tools/autoeq/fit_bands.py --free-shelves [--rows N,M,...]

AutoEq publishes its parametric profiles for textbook RBJ biquads (the cookbook
peaking, low-shelf and high-shelf forms with Q). The product's "Bell", "LS Reso"
and "HS Reso." bands differ from those forms: the bell's Q becomes a bandwidth
in octaves, the shelves take Q as a slope, and the shelves and the bell use a
parabolic sine and a bit-level square root. Played as typed, a profile is off
by up to several dB. This converter finds, for every AutoEq row, the band
settings whose response through the product's own band code matches the
textbook cascade of the row's published parameters.

What is kept: the band kinds and their order (LS -> "LS Reso", PK -> "Bell",
HS -> "HS Reso."), the table layout (low shelf at 105 Hz and high shelf at
10 kHz, both Q 0.70, so only their gains move; peaks 20..10000 Hz,
-20..+20 dB, Q 0.18..6.00), the table's resolution (whole Hz, gains on
0.1 dB, Q on 0.01) and the row's preamp.

The band responses come from the product's band code itself: the library
vz2_band_response (tools/autoeq/BandResponse.cpp, built by the default preset)
sets an eqBand as headphone selection does and hands back the coefficients of
the section it designed (each run first checks that they give what
magnitudeAt gives, to 1e-6 dB). A change to the designs is followed by running
this again.

The fit, per row, at 44.1 and 48 kHz together, on a log grid of 96 points per
octave from 20 Hz to 20 kHz. The error is weighted 1 over 20 Hz..16 kHz and
0.5 above, where the 44.1 kHz bands approach Nyquist.
  1. From several deterministic starts (the published values; the published
     values with one peak moved to help the low shelf or the high shelf, whose
     corner and Q the layout fixes), a rough weighted least-squares fit (scipy
     trf), the peak frequency made continuous by interpolating between
     whole-Hz responses.
  2. From the best few distinct results, a minimax fit of the weighted error
     (sequential linear programming with a trust region, scipy's HiGHS).
  3. The best result rounded to the table's resolution, then a search over
     neighbouring grid values, single bands and pairs of bands, that lowers
     the worst weighted error (ties broken by the RMS error).
  Rows still above DEEP_ABOVE_DB go through 1 to 3 again from more starts
  (pairs of peaks moved to correct a shelf); the better result is kept.
  Rows whose result has a gain more than GAIN_HEADROOM_DB beyond the row's
  largest published gain (bells that cancel each other) are fitted again
  with every gain held within that limit, and keep that result.
Every step is deterministic; rows are independent, so --jobs only changes the
time taken, and --rows N,... --update refits some rows in place.

--report prints the distribution of the committed refit, its worst rows and
its deviation at correction amounts below 100 % (every band gain scaled, on
both sides). --free-shelves fits with the shelves' corner and Q free too, which
the table layout does not allow: a comparison only, it writes nothing.

Writes tools/autoeq/fitted.tsv: for every AutoEq row the published filters,
the fitted filters and the worst deviation over 20 Hz..16 kHz at 44.1 and
48 kHz, as typed and refitted. gen_headphone_table.py builds the table from it.
"""

import argparse
import ctypes
import math
import multiprocessing
import os
import sys

import numpy as np
from scipy.optimize import least_squares, linprog

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
import gen_headphone_table  # noqa: E402  (row parsing and layout checks)

DEFAULT_LIB = os.path.join(ROOT, 'build', 'default', 'tools', 'libvz2_band_response.so')
DEFAULT_OUT = os.path.join(HERE, 'fitted.tsv')

RATES = (44100, 48000)
SHAPE = {'LS': 6, 'PK': 4, 'HS': 8}  # "LS Reso", "Bell", "HS Reso."
PEAK_FREQ = (20, 10000)
PEAK_Q = (0.18, 6.0)
GAIN = (-20.0, 20.0)
CHECK_TOP_HZ = 16000.0
ABOVE_CHECK_WEIGHT = 0.5
MINIMAX_STARTS = 3
DEEP_ABOVE_DB = 0.4         # rows worse than this after the first pass get the deep starts
DEEP_MINIMAX_STARTS = 8
GAIN_HEADROOM_DB = 3.0
PAIR_CANDIDATES = 8


def log_grid(lo, hi, per_octave):
    n = int(round(math.log2(hi / lo) * per_octave)) + 1
    return np.geomspace(lo, hi, n)


FIT_HZ = log_grid(20.0, 20000.0, 96)
IN_CHECK = FIT_HZ <= CHECK_TOP_HZ


# ---------------------------------------------------------------- textbook target

def textbook_db(kind, f0, gain_db, q, fs, hz):
    """Cookbook biquad (peaking, low shelf, high shelf with Q), magnitude in dB."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / fs
    cs, sn = math.cos(w0), math.sin(w0)
    alpha = sn / (2.0 * q)
    if kind == 'PK':
        b = (1 + alpha * a, -2 * cs, 1 - alpha * a)
        d = (1 + alpha / a, -2 * cs, 1 - alpha / a)
    else:
        ra = 2.0 * math.sqrt(a) * alpha
        if kind == 'LS':
            b = (a * ((a + 1) - (a - 1) * cs + ra), 2 * a * ((a - 1) - (a + 1) * cs),
                 a * ((a + 1) - (a - 1) * cs - ra))
            d = ((a + 1) + (a - 1) * cs + ra, -2 * ((a - 1) + (a + 1) * cs), (a + 1) + (a - 1) * cs - ra)
        else:
            b = (a * ((a + 1) + (a - 1) * cs + ra), -2 * a * ((a - 1) + (a + 1) * cs),
                 a * ((a + 1) + (a - 1) * cs - ra))
            d = ((a + 1) - (a - 1) * cs + ra, 2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - ra)
    z = np.exp(-1j * 2.0 * math.pi * hz / fs)
    h = (b[0] + b[1] * z + b[2] * z * z) / (d[0] + d[1] * z + d[2] * z * z)
    return 20.0 * np.log10(np.abs(h))


def target_db(points, fs, hz):
    return sum(textbook_db(k, f, g, q, fs, hz) for k, f, g, q in points)


# ---------------------------------------------------------------- product bands

class Bands:
    """The product's bands, through vz2_band_response: their coefficients as
    designed for each setting, their magnitude as eqBand::magnitudeAt gives it."""

    def __init__(self, path):
        if not os.path.exists(path):
            sys.exit('fit_bands: %s not found; build it with '
                     '"cmake --build --preset default --target vz2_band_response"' % path)
        lib = ctypes.CDLL(path)
        dptr = np.ctypeslib.ndpointer(np.float64, flags='C_CONTIGUOUS')
        iptr = np.ctypeslib.ndpointer(np.int32, flags='C_CONTIGUOUS')
        lib.vz2_band_response_db.argtypes = [ctypes.c_int, ctypes.c_int, iptr, iptr, dptr, dptr, ctypes.c_int,
                                             dptr, dptr]
        lib.vz2_band_response_db.restype = ctypes.c_int
        lib.vz2_band_coefficients.argtypes = [ctypes.c_int, ctypes.c_int, iptr, iptr, dptr, dptr, dptr]
        lib.vz2_band_coefficients.restype = ctypes.c_int
        self.lib = lib
        # cos and sin of w and 2w on the fit grid, per rate.
        self.trig = []
        for fs in RATES:
            w = 2.0 * math.pi * FIT_HZ / fs
            self.trig.append((np.cos(w), np.sin(w), np.cos(2 * w), np.sin(2 * w)))

    @staticmethod
    def arrays(bands):
        shape = np.array([SHAPE[b[0]] for b in bands], np.int32)
        freq = np.array([b[1] for b in bands], np.int32)
        # The table stores gain and Q as 32-bit floats; the band sees those.
        gain = np.array([b[2] for b in bands], np.float32).astype(np.float64)
        q = np.array([b[3] for b in bands], np.float32).astype(np.float64)
        return shape, freq, gain, q

    def db(self, fs, bands, hz):
        """dB responses from magnitudeAt of bands [(kind, whole Hz, gain, q)]."""
        out = np.empty((len(bands), len(hz)), np.float64)
        hz = np.ascontiguousarray(hz, np.float64)
        if self.lib.vz2_band_response_db(fs, len(bands), *self.arrays(bands), len(hz), hz, out) != 0:
            sys.exit('fit_bands: vz2_band_response_db failed')
        return out

    def coefficients(self, fs, bands):
        out = np.empty((len(bands), 5), np.float64)
        if self.lib.vz2_band_coefficients(fs, len(bands), *self.arrays(bands), out) != 0:
            sys.exit('fit_bands: vz2_band_coefficients failed')
        return out

    def both_rates(self, bands):
        """dB responses on FIT_HZ at 44.1 kHz then 48 kHz, one row per band,
        from the designed coefficients (equal to magnitudeAt; see check)."""
        out = []
        for (c1, s1, c2, s2), fs in zip(self.trig, RATES):
            c = self.coefficients(fs, bands)
            b0, b1, b2, a1, a2 = (c[:, i:i + 1] for i in range(5))
            num = (b0 + b1 * c1 + b2 * c2) ** 2 + (b1 * s1 + b2 * s2) ** 2
            den = (1.0 + a1 * c1 + a2 * c2) ** 2 + (a1 * s1 + a2 * s2) ** 2
            out.append(10.0 * np.log10(num / den))
        return np.concatenate(out, axis=1)

    def check(self):
        """The fast path gives what magnitudeAt gives, for a spread of bands."""
        probe = [(k, f, g, q) for k, f in (('LS', 105), ('HS', 10000), ('PK', 20), ('PK', 997), ('PK', 10000))
                 for g in (-12.3, 0.4, 17.9) for q in (0.18, 0.7, 6.0)]
        fast = self.both_rates(probe)
        slow = np.concatenate([self.db(fs, probe, FIT_HZ) for fs in RATES], axis=1)
        worst = float(np.max(np.abs(fast - slow)))
        if worst > 1e-6:
            sys.exit('fit_bands: coefficients and magnitudeAt differ by %g dB' % worst)


# ---------------------------------------------------------------- the fit

def to_grid(k, f, g, q, full=None):
    """A point on the table's resolution and inside its ranges (full: the
    frequency and Q of a shelf move too, for comparison only)."""
    if k == 'PK':
        f = int(min(max(round(f), PEAK_FREQ[0]), PEAK_FREQ[1]))
        q = min(max(round(q * 100) / 100, PEAK_Q[0]), PEAK_Q[1])
    elif full:
        f = int(min(max(round(f), 20), 20000))
        q = min(max(round(q * 100) / 100, 0.1), 8.0)
    g = min(max(round(g * 10) / 10, GAIN[0]), GAIN[1])
    return (k, f, g + 0.0, q)  # + 0.0: no negative zero


class RowFit:
    def __init__(self, bands, published, free_shelves=False, gain_limit=GAIN[1]):
        self.bands = bands
        self.gain_limit = min(gain_limit, GAIN[1])  # |gain| of every band, dB
        self.published = published
        self.kinds = [p[0] for p in published]
        # Bands whose frequency and Q move: the peaks (the layout fixes the
        # shelves' corner and Q; free_shelves lifts that, for comparison only).
        self.full = [k == 'PK' or free_shelves for k in self.kinds]
        self.target = np.concatenate([target_db(published, fs, FIT_HZ) for fs in RATES])
        check = np.concatenate([IN_CHECK] * len(RATES))
        self.check = check
        self.v = np.where(check, 1.0, ABOVE_CHECK_WEIGHT)   # minimax weights
        self.w = self.v * self.v                              # least-squares weights
        self.slices = []
        i = 0
        for full in self.full:
            n = 3 if full else 1
            self.slices.append((i, i + n))
            i += n
        self.lo, self.hi = self.bounds()
        self.cache = {}

    # Parameter vector: per band, shelves [gain], peaks [log2 freq, gain, log2 q].
    def bounds(self):
        lo, hi = [], []
        for k, full in zip(self.kinds, self.full):
            g = self.gain_limit
            if k == 'PK':
                lo += [math.log2(PEAK_FREQ[0]), -g, math.log2(PEAK_Q[0])]
                hi += [math.log2(PEAK_FREQ[1]), g, math.log2(PEAK_Q[1])]
            elif full:
                lo += [math.log2(20.0), -g, math.log2(0.1)]
                hi += [math.log2(20000.0), g, math.log2(8.0)]
            else:
                lo += [-g]
                hi += [g]
        return np.array(lo), np.array(hi)

    def pack(self, pts):
        x = []
        for (k, f, g, q), full in zip(pts, self.full):
            x += [math.log2(f), g, math.log2(q)] if full else [g]
        return np.clip(np.array(x, float), self.lo, self.hi)

    def unpack(self, x):
        pts = []
        for (s, _), (k, f, _, q), full in zip(self.slices, self.published, self.full):
            if full:
                pts.append((k, 2.0 ** x[s], x[s + 1], 2.0 ** x[s + 2]))
            else:
                pts.append((k, f, x[s], q))
        return pts

    def setting(self, b, xb):
        """Band b's (kind, frequency, gain, Q) for its slice of the vector."""
        k, f0, _, q0 = self.published[b]
        if self.full[b]:
            return k, 2.0 ** xb[0], xb[1], 2.0 ** xb[2]
        return k, f0, xb[0], q0

    def band_resps(self, wanted):
        """Responses at both rates of [(band, slice)]; a frequency between
        whole Hz interpolates between their responses. One library call for
        everything not cached."""
        if len(self.cache) > 20000:
            self.cache.clear()
        keys = [(b, tuple(xb)) for b, xb in wanted]
        todo, specs = [], []
        for key in keys:
            if key in self.cache or key in todo:
                continue
            k, f, g, q = self.setting(*key)
            lo = int(math.floor(f))
            todo.append(key)
            specs += [(k, lo, g, q), (k, lo + 1, g, q)]
        if specs:
            resp = self.bands.both_rates(specs)
            for i, key in enumerate(todo):
                f = self.setting(*key)[1]
                t = f - math.floor(f)
                self.cache[key] = (1 - t) * resp[2 * i] + t * resp[2 * i + 1]
        return [self.cache[key] for key in keys]

    def parts(self, x):
        return self.band_resps([(b, x[s:e]) for b, (s, e) in enumerate(self.slices)])

    def jacobian(self, x, parts):
        """d(response)/dx by forward differences; each column touches one band."""
        cols, steps = [], []
        for b, (s, e) in enumerate(self.slices):
            for j in range(s, e):
                xb = np.array(x[s:e])
                h = 0.005 if (self.full[b] and j - s != 1) else 0.01
                if xb[j - s] + h > self.hi[j]:
                    h = -h
                xb[j - s] += h
                cols.append((b, xb))
                steps.append(h)
        moved = self.band_resps(cols)
        J = np.empty((len(self.target), len(x)))
        for j, ((b, _), h, r) in enumerate(zip(cols, steps, moved)):
            J[:, j] = (r - parts[b]) / h
        return J

    def worst(self, resp):
        return float(np.max(self.v * np.abs(resp - self.target)))

    def least_squares(self, start):
        """A rough weighted least-squares fit, the start of the minimax step:
        every second grid point, loose tolerances."""
        every = slice(None, None, 2)
        sw = np.sqrt(self.w)[every]
        tgt = self.target[every]

        def fun(x):
            return sw * (sum(self.parts(x))[every] - tgt)

        def jac(x):
            return sw[:, None] * self.jacobian(x, self.parts(x))[every]

        res = least_squares(fun, self.pack(start), jac=jac, bounds=(self.lo, self.hi), method='trf',
                            xtol=1e-6, ftol=1e-6, gtol=1e-8, max_nfev=60)
        return res.x

    def minimax(self, x, iterations=150):
        """Sequential linear programming on max |v * error|, with a trust
        region per parameter kind (octaves of frequency or Q, dB of gain)."""
        every = slice(None, None, 2)  # the LP sees 48 points per octave
        v = self.v[every]
        tgt = self.target[every]
        step = np.array([0.1 if (self.full[b] and j - s != 1) else 0.5
                         for b, (s, e) in enumerate(self.slices) for j in range(s, e)])
        parts = self.parts(x)
        cur = self.worst(sum(parts))
        radius = 1.0
        n = len(x)
        for _ in range(iterations):
            err = v * (sum(parts)[every] - tgt)
            # Only points near the current worst can set the next one within
            # the trust region; a step is checked on the whole grid anyway.
            near = np.abs(err) >= 0.4 * np.max(np.abs(err))
            err = err[near]
            J = (v[:, None] * self.jacobian(x, parts)[every])[near]
            m = len(err)
            A = np.vstack([np.hstack([J, -np.ones((m, 1))]), np.hstack([-J, -np.ones((m, 1))])])
            rhs = np.concatenate([-err, err])
            lb = np.maximum(self.lo - x, -radius * step)
            ub = np.minimum(self.hi - x, radius * step)
            lp = linprog(np.r_[np.zeros(n), 1.0], A_ub=A, b_ub=rhs, bounds=list(zip(lb, ub)) + [(0, None)],
                         method='highs')
            if lp.status != 0:
                break
            xn = x + lp.x[:n]
            pn = self.parts(xn)
            new = self.worst(sum(pn))
            predicted = cur - lp.x[n]
            gain = (cur - new) / predicted if predicted > 1e-12 else 0.0
            if new < cur:
                x, parts, cur = xn, pn, new
                if gain > 0.75:
                    radius = min(radius * 2, 4.0)
                elif gain < 0.25:
                    radius *= 0.5
            else:
                radius *= 0.5
            if radius < 1e-3 or predicted < 1e-6:
                break
        return x, cur

    def starts(self):
        """The published values, then each peak in turn moved to where the
        fixed shelves differ most from the textbook ones."""
        pub = self.published
        out = [pub]
        ls = pub[0][2]
        hs = next(p for p in pub if p[0] == 'HS')[2]
        for j, p in enumerate(pub):
            if p[0] != 'PK':
                continue
            s = list(pub)
            s[j] = ('PK', 80, 0.45 * ls if abs(ls) > 0.5 else 1.0, 0.42)
            out.append(s)
            s = list(pub)
            s[j] = ('PK', 7000, 0.4 * hs if abs(hs) > 0.5 else 0.5, 0.5)
            out.append(s)
        return out

    def deep_starts(self):
        """More starts, for rows the first pass leaves far off: each pair of
        peaks moved to make a correction pair for the low shelf, or for the
        high shelf."""
        pub = self.published
        ls = pub[0][2]
        hs = next(p for p in pub if p[0] == 'HS')[2]
        peaks = [j for j, p in enumerate(pub) if p[0] == 'PK']
        out = []
        for a in range(len(peaks)):
            for b in range(a + 1, len(peaks)):
                s = list(pub)
                s[peaks[a]] = ('PK', 85, 0.45 * ls if abs(ls) > 0.5 else 1.0, 0.42)
                s[peaks[b]] = ('PK', 135, -0.42 * ls if abs(ls) > 0.5 else -1.0, 0.45)
                out.append(s)
                s = list(pub)
                s[peaks[a]] = ('PK', 5000, 0.4 * hs if abs(hs) > 0.5 else 0.5, 0.6)
                s[peaks[b]] = ('PK', 9000, -0.3 * hs if abs(hs) > 0.5 else -0.5, 0.8)
                out.append(s)
        return out

    def continuous(self, deep=False):
        tried = []
        for s in (self.deep_starts() if deep else self.starts()):
            x = self.least_squares(s)
            tried.append((self.worst(sum(self.parts(x))), len(tried), x))
        tried.sort(key=lambda t: (t[0], t[1]))
        best = None
        distinct = []
        for w, order, x in tried:
            if all(np.max(np.abs(x - y)) > 1e-3 for _, _, y in distinct):
                distinct.append((w, order, x))
        for _, order, x in distinct[:DEEP_MINIMAX_STARTS if deep else MINIMAX_STARTS]:
            x, w = self.minimax(x)
            if best is None or w < best[0]:
                best = (w, x)
        return self.unpack(best[1])

    # ------------------------------------------------------------ discrete stage

    def score(self, err):
        worst = float(np.max(self.v * np.abs(err)))
        rms = float(np.sqrt(np.sum(self.w * err * err) / np.sum(self.w)))
        return (round(worst, 9), rms)

    def candidates(self, b, pt):
        k, f, g, q = pt
        full = self.full[b]
        out = set()
        if full:
            fstep = max(1, int(round(f * 0.002)))
            for df in (-fstep, 0, fstep):
                for dg in (-0.2, -0.1, 0.0, 0.1, 0.2):
                    for dq in (-0.01, 0.0, 0.01):
                        out.add(to_grid(k, f + df, g + dg, q + dq, full))
        else:
            for dg in (-0.2, -0.1, 0.1, 0.2):
                out.add(to_grid(k, f, g + dg, q, full))
        out.discard(to_grid(*pt, full))
        return sorted(c for c in out if abs(c[2]) <= self.gain_limit + 1e-9)

    def scores(self, errs):
        """score() of each row of errs, as two arrays."""
        worst = np.round(np.max(self.v * np.abs(errs), axis=-1), 9)
        rms = np.sqrt(np.sum(self.w * errs * errs, axis=-1) / np.sum(self.w))
        return worst, rms

    def discrete(self, pts):
        pts = [to_grid(*p, full) for p, full in zip(pts, self.full)]
        lim = self.gain_limit
        pts = [(k, f, min(max(g, -lim), lim), q) for k, f, g, q in pts]
        resp = self.bands.both_rates(pts)
        err = resp.sum(axis=0) - self.target
        best = self.score(err)
        cands, deltas = [None] * len(pts), [None] * len(pts)
        stale = set(range(len(pts)))
        for _ in range(300):
            # A band's candidates change only when the band moved.
            for b in stale:
                cands[b] = self.candidates(b, pts[b])
                deltas[b] = self.bands.both_rates(cands[b]) - resp[b]
            stale = set()
            move = None
            # Single bands.
            for b, d in enumerate(deltas):
                worst, rms = self.scores(err[None, :] + d)
                i = min(range(len(d)), key=lambda i: (worst[i], rms[i]))
                if (worst[i], rms[i]) < best:
                    best, move = (worst[i], rms[i]), [(b, i)]
            # Pairs of bands, only when no single move helps: each band's
            # PAIR_CANDIDATES best single moves against the other's.
            if move is None:
                top = []
                for d in deltas:
                    w1 = np.max(self.v * np.abs(err[None, :] + d), axis=1)
                    top.append(np.argsort(w1, kind='stable')[:PAIR_CANDIDATES])
                for b1 in range(len(pts)):
                    for b2 in range(b1 + 1, len(pts)):
                        d1, d2 = deltas[b1][top[b1]], deltas[b2][top[b2]]
                        e2 = err[None, None, :] + d1[:, None, :] + d2[None, :, :]
                        worst, rms = self.scores(e2)
                        i, j = min(((i, j) for i in range(len(d1)) for j in range(len(d2))),
                                   key=lambda ij: (worst[ij], rms[ij]))
                        if (worst[i, j], rms[i, j]) < best:
                            best, move = (worst[i, j], rms[i, j]), [(b1, top[b1][i]), (b2, top[b2][j])]
            if move is None:
                break
            for b, i in move:
                err = err + deltas[b][i]
                resp[b] = resp[b] + deltas[b][i]
                pts[b] = cands[b][i]
                stale.add(b)
        return pts

    def deviations(self, pts):
        """Worst |deviation| over 20 Hz..16 kHz at each rate, whole-Hz points."""
        err = self.bands.both_rates(pts).sum(axis=0) - self.target
        n = len(FIT_HZ)
        return [float(np.max(np.abs(err[i * n:(i + 1) * n][IN_CHECK]))) for i in range(len(RATES))]


# ---------------------------------------------------------------- rows

def fmt_point(p):
    k, f, g, q = p
    return '%s:%d:%.1f:%.2f' % (k, f, g + 0.0, q)


def published_points(row):
    return [(k, f, float(g), float(q)) for k, f, g, q in row['points']]


_bands = None


def fit_row(args):
    lib, row, free_shelves = args
    global _bands
    if _bands is None:
        _bands = Bands(lib)
    pub = published_points(row)
    fit = RowFit(_bands, pub, free_shelves)
    before = fit.deviations(pub)
    pts, after = refit(fit)
    # A fit that reaches far beyond the row's own gains does so with bells
    # that largely cancel each other: sensitive, odd to edit, and off at other
    # correction amounts. Such rows are fitted again with every gain held
    # within GAIN_HEADROOM_DB of the row's largest published gain.
    limit = max(abs(p[2]) for p in pub) + GAIN_HEADROOM_DB
    if not free_shelves and max(abs(p[2]) for p in pts) > limit + 1e-9:
        pts, after = refit(RowFit(_bands, pub, gain_limit=limit))
    return row['index'], pts, before, after


def refit(fit):
    pts = fit.discrete(fit.continuous())
    after = fit.deviations(pts)
    if max(after) > DEEP_ABOVE_DB:
        deep = fit.discrete(fit.continuous(deep=True))
        deep_after = fit.deviations(deep)
        if max(deep_after) < max(after):
            pts, after = deep, deep_after
    return pts, after


def read_fitted(path):
    """{row: fitted points} from a fitted.tsv."""
    out = {}
    with open(path, encoding='ascii') as f:
        for line in f:
            cols = line.rstrip('\n').split('\t')
            if line.startswith('#') or cols[0] == 'row':
                continue
            pts = []
            for t in cols[2].split(' '):
                k, fr, g, q = t.split(':')
                pts.append((k, int(fr), float(g), float(q)))
            out[int(cols[0])] = pts
    return out


def report(lib, tsv, path):
    """The distribution of the worst deviation over 20 Hz..16 kHz (both rates)
    as typed and as fitted, the worst rows, and the same at correction
    amounts below 100 % (every band gain scaled, on both sides)."""
    bands = Bands(lib)
    fitted = read_fitted(path)
    rows = [r for r in gen_headphone_table.read_rows(tsv) if r['index'] in fitted]
    amounts = (1.0, 0.75, 0.5, 0.25)
    typed = {a: [] for a in amounts}
    refit = {a: [] for a in amounts}
    for r in rows:
        pub = published_points(r)
        for a in amounts:
            scaled = [(k, f, g * a, q) for k, f, g, q in pub]
            fit = RowFit(bands, scaled)
            typed[a].append((max(fit.deviations(scaled)), r))
            mine = [(k, f, float(np.float32(g)) * a, q) for k, f, g, q in fitted[r['index']]]
            refit[a].append((max(fit.deviations(mine)), r))

    def stats(v):
        w = sorted(x for x, _ in v)
        return 'median %.3f, 90%% %.3f, worst %.3f dB; %d of %d above 0.5 dB, %d above 0.1 dB' % (
            w[len(w) // 2], w[len(w) * 9 // 10], w[-1], sum(1 for x in w if x > 0.5), len(w),
            sum(1 for x in w if x > 0.1))

    for a in amounts:
        print('amount %3d %%: as typed %s' % (a * 100, stats(typed[a])))
        print('             refitted %s' % stats(refit[a]))
    print('worst refitted rows at 100 %:')
    for w, r in sorted(refit[1.0], key=lambda t: -t[0])[:10]:
        typed_w = next(x for x, rr in typed[1.0] if rr is r)
        print('  %3d %-40s %.3f dB (as typed %.2f dB)' % (r['index'], r['brand'] + ' ' + r['model'], w, typed_w))
    edges = [0.0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 0.75, 1.0, 100]
    w = [x for x, _ in refit[1.0]]
    print('histogram at 100 %:', ', '.join('%g-%g: %d' % (lo, hi, sum(1 for x in w if lo < x <= hi))
                                           for lo, hi in zip(edges, edges[1:])))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--lib', default=DEFAULT_LIB)
    ap.add_argument('--tsv', default=gen_headphone_table.DEFAULT_TSV)
    ap.add_argument('--out', default=DEFAULT_OUT)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--rows', help='fit only these rows and print them; nothing is written unless --update')
    ap.add_argument('--update', action='store_true',
                    help='with --rows: replace those rows in --out, keep the others (a full run gives the '
                         'same file, rows being independent)')
    ap.add_argument('--report', action='store_true',
                    help='print the distribution of the committed refit (--out) and its behaviour at lower '
                         'correction amounts; fits nothing')
    ap.add_argument('--free-shelves', action='store_true',
                    help='let the shelves\' corner and Q move too (breaks the table layout; for comparison: '
                         'prints, writes nothing)')
    args = ap.parse_args()

    if args.report:
        report(args.lib, args.tsv, args.out)
        return
    Bands(args.lib).check()  # fail early when the library is missing or disagrees
    rows = [r for r in gen_headphone_table.read_rows(args.tsv) if r['source'].startswith('AutoEq:')]
    if args.rows:
        wanted = {int(x) for x in args.rows.split(',')}
        rows = [r for r in rows if r['index'] in wanted]
    by_index = {r['index']: r for r in rows}
    work = [(args.lib, r, args.free_shelves) for r in rows]
    results = []
    with multiprocessing.Pool(max(1, args.jobs)) as pool:
        for index, pts, before, after in pool.imap(fit_row, work, chunksize=1):
            r = by_index[index]
            print('%3d %-44s as typed %5.2f / %5.2f dB   refitted %5.3f / %5.3f dB' %
                  (index, r['brand'] + ' ' + r['model'], before[0], before[1], after[0], after[1]), flush=True)
            results.append((r, pts, before, after))
    worst = sorted(max(a) for _, _, _, a in results)
    print('%d rows: median %.3f dB, worst %.3f dB, %d above 0.5 dB' %
          (len(worst), worst[len(worst) // 2], worst[-1], sum(1 for w in worst if w > 0.5)))
    if (args.rows and not args.update) or args.free_shelves:
        return
    lines = {}
    for r, pts, before, after in results:
        pub = ' '.join(fmt_point(p) for p in published_points(r))
        fit = ' '.join(fmt_point(p) for p in pts)
        lines[r['index']] = '%d\t%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\n' % (r['index'], pub, fit, before[0], before[1],
                                                                        after[0], after[1])
    if args.rows:
        with open(args.out, encoding='ascii') as f:
            for line in f:
                head = line.split('\t')[0]
                if head.isdigit() and int(head) not in lines:
                    lines[int(head)] = line
    out = ['# AutoEq rows refitted to the product\'s band designs by tools/autoeq/fit_bands.py.\n'
           '# published: the AutoEq filters as in headphones.tsv; fitted: what the table carries;\n'
           '# typed/fitted dB: worst |deviation| from the textbook cascade of the published filters\n'
           '# over 20 Hz..16 kHz, played as typed and as fitted, at 44.1 and 48 kHz.\n',
           '\t'.join(['row', 'published', 'fitted', 'typed_44100', 'typed_48000', 'fitted_44100',
                      'fitted_48000']) + '\n']
    out += [lines[i] for i in sorted(lines)]
    with open(args.out, 'w', encoding='ascii', newline='\n') as f:
        f.write(''.join(out))


if __name__ == '__main__':
    main()
