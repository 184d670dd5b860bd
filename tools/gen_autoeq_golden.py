#!/usr/bin/python3
"""Writes the AutoEq responses the headphone table is checked against.

    /usr/bin/python3 tools/gen_autoeq_golden.py [--tsv PATH] [--out PATH] [--check-sox]

For every AutoEq row of the headphone correction table (TSV), the magnitude in
dB of the textbook cascade of the row's published filters: RBJ cookbook
peaking, low-shelf and high-shelf biquads with Q, as AutoEq designs them,
evaluated with scipy.signal.sosfreqz at 44.1 and 48 kHz on a log grid of
about 48 points per octave from 20 Hz to 16 kHz. The preamp is left out (the table
keeps it as published).

Output: tests/plugin/tables/golden/autoeq_textbook.tsv (committed; the C++ test
never runs Python). Lines: '#' comments; 'hz' and the grid; then one line per
row and rate: row, rate, the dB values. Beside it autoeq_preamps.tsv: the preamp
each AutoEq row was published with (row, preamp in dB, brand and model).

--check-sox renders an impulse through sox (bass, equalizer and treble, which
follow the same cookbook forms) for a few rows and compares its spectrum with
these responses; it writes nothing.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import sosfreqz

import gen_headphone_table

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_OUT = os.path.join(ROOT, 'tests', 'plugin', 'tables', 'golden', 'autoeq_textbook.tsv')
PREAMPS_NAME = 'autoeq_preamps.tsv'
RATES = (44100, 48000)
PER_OCTAVE = 48
LOW_HZ, HIGH_HZ = 20.0, 16000.0


def grid():
    n = int(round(math.log2(HIGH_HZ / LOW_HZ) * PER_OCTAVE)) + 1
    return np.geomspace(LOW_HZ, HIGH_HZ, n)


def cookbook_section(kind, f0, gain_db, q, fs):
    """One second-order section [b0 b1 b2 1 a1 a2] of the audio EQ cookbook."""
    big_a = math.pow(10.0, gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2.0 * q)
    c = math.cos(w0)
    if kind == 'PK':
        b = [1.0 + alpha * big_a, -2.0 * c, 1.0 - alpha * big_a]
        a = [1.0 + alpha / big_a, -2.0 * c, 1.0 - alpha / big_a]
    elif kind in ('LS', 'HS'):
        s = 1.0 if kind == 'LS' else -1.0   # the high shelf mirrors the cosine terms
        k = 2.0 * math.sqrt(big_a) * alpha
        ap, am = big_a + 1.0, big_a - 1.0
        b = [big_a * (ap - s * am * c + k), s * 2.0 * big_a * (am - s * ap * c), big_a * (ap - s * am * c - k)]
        a = [ap + s * am * c + k, -s * 2.0 * (am + s * ap * c), ap + s * am * c - k]
    else:
        raise ValueError(kind)
    return [b[0] / a[0], b[1] / a[0], b[2] / a[0], 1.0, a[1] / a[0], a[2] / a[0]]


def cascade_db(points, fs, hz):
    sos = np.array([cookbook_section(k, f, float(g), float(q), fs) for k, f, g, q in points])
    _, h = sosfreqz(sos, worN=hz, fs=fs)
    return 20.0 * np.log10(np.abs(h))


def autoeq_rows(tsv):
    return [r for r in gen_headphone_table.read_rows(tsv) if r['source'].startswith('AutoEq:')]


def write(rows, path):
    hz = grid()
    out = ['# Textbook (RBJ cookbook) cascade of each AutoEq row\'s published filters, in dB,\n'
           '# without the preamp. Written by tools/gen_autoeq_golden.py from headphones.tsv.\n',
           'hz\t' + ' '.join('%.6f' % f for f in hz) + '\n']
    for r in rows:
        for fs in RATES:
            db = cascade_db(r['points'], fs, hz)
            out.append('%d\t%d\t%s\n' % (r['index'], fs, ' '.join('%.4f' % (v + 0.0) for v in db)))
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(''.join(out))
    print('%d rows x %d rates x %d frequencies -> %s' % (len(rows), len(RATES), len(hz), path))

    preamps = os.path.join(os.path.dirname(path), PREAMPS_NAME)
    lines = ['# The preamp (dB) each AutoEq row was published with: row, preamp, brand and model.\n'
             '# Written by tools/gen_autoeq_golden.py from headphones.tsv.\n']
    lines += ['%d\t%s\t%s %s\n' % (r['index'], r['preamp'], r['brand'], r['model']) for r in rows]
    with open(preamps, 'w', encoding='utf-8', newline='\n') as f:
        f.write(''.join(lines))
    print('%d preamps -> %s' % (len(rows), preamps))


def sox_effects(points):
    fx = []
    for k, f, g, q in points:
        if k == 'PK':
            fx += ['equalizer', str(f), q + 'q', g]
        else:
            fx += ['bass' if k == 'LS' else 'treble', g, str(f), q + 'q']
    return fx


def check_sox(rows):
    hz = grid()
    n = 1 << 17
    worst_all = 0.0
    picks = [rows[0], rows[len(rows) // 2], rows[-1]]
    with tempfile.TemporaryDirectory() as tmp:
        for fs in RATES:
            x = np.zeros(n, np.float32)
            x[0] = 0.01  # headroom for +20 dB boosts inside sox's integer pipeline
            src, dst = os.path.join(tmp, 'in.wav'), os.path.join(tmp, 'out.wav')
            wavfile.write(src, fs, x)
            for r in picks:
                subprocess.run(['sox', '-D', src, '-e', 'floating-point', '-b', '32', dst] +
                               sox_effects(r['points']), check=True)
                _, y = wavfile.read(dst)
                t = np.arange(n)
                measured = np.array([20 * math.log10(abs(np.sum(y.astype(np.float64) *
                                                              np.exp(-2j * math.pi * f / fs * t))) / 0.01)
                                     for f in hz])
                worst = float(np.max(np.abs(measured - cascade_db(r['points'], fs, hz))))
                worst_all = max(worst_all, worst)
                print('row %d at %d Hz: sox differs by at most %.4f dB' % (r['index'], fs, worst))
    if worst_all > 0.01:
        sys.exit('gen_autoeq_golden: sox disagrees by %.4f dB' % worst_all)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--tsv', default=gen_headphone_table.DEFAULT_TSV)
    ap.add_argument('--out', default=DEFAULT_OUT)
    ap.add_argument('--check-sox', action='store_true')
    args = ap.parse_args()
    rows = autoeq_rows(args.tsv)
    if args.check_sox:
        check_sox(rows)
    else:
        write(rows, args.out)


if __name__ == '__main__':
    main()
