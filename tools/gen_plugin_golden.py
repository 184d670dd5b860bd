#!/usr/bin/python3
"""Golden data for the plug-in's end-to-end tests (tests/plugin/golden/).

dc_blocker.txt: a seeded test signal (noise, a 0.3 DC offset and a step to
-0.2 halfway) and what scipy.signal.lfilter([1, -1], [1, -0.995]) makes of
it, one "input output" pair per line with 17 significant digits: the DC
blocker at 44.1 kHz.
dc_blocker_rates.txt: the same signal through the DC blocker at other rates,
whose pole puts its -3 dB corner where 0.995 puts it at 44.1 kHz (35.0 Hz):
|1 - e^-jw|^2 / |1 - R e^-jw|^2 = 1/2 solved for R at w = 2 pi 35.006 / rate.
Lines "rate R" followed by the outputs, one per line.
"""
import os

import numpy as np
from scipy.signal import lfilter

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'plugin', 'golden')


def corner_pole(rate):
    # 3 dB corner of y = x - x1 + R y1: cos w = (3 - R^2) / (4 - 2R); the pole
    # of a corner w: R = cos w - sqrt((1 - cos w)(3 - cos w)).
    r0 = 0.995
    fc = np.arccos((3 - r0 * r0) / (4 - 2 * r0)) * 44100.0 / (2 * np.pi)
    c = np.cos(2 * np.pi * fc / rate)
    return float(c - np.sqrt((1 - c) * (3 - c)))


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(11)
    n = 4000
    x = 0.2 * rng.standard_normal(n) + 0.3
    x[n // 2:] -= 0.5
    y = lfilter([1.0, -1.0], [1.0, -0.995], x)
    with open(os.path.join(OUT, 'dc_blocker.txt'), 'w') as f:
        f.write('# input output: lfilter([1,-1],[1,-0.995]), seed 11, %d samples\n' % n)
        for a, b in zip(x, y):
            f.write('%.17g %.17g\n' % (a, b))
    with open(os.path.join(OUT, 'dc_blocker_rates.txt'), 'w') as f:
        f.write('# rate R, then lfilter([1,-1],[1,-R]) of the dc_blocker.txt input, R with the 44.1 kHz corner\n')
        for rate in (8000, 48000, 96000, 192000, 384000):
            r = corner_pole(rate)
            f.write('rate %d %.17g\n' % (rate, r))
            for v in lfilter([1.0, -1.0], [1.0, -r], x):
                f.write('%.17g\n' % v)


if __name__ == '__main__':
    main()
