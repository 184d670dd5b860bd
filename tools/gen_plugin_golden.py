#!/usr/bin/python3
"""Golden data for the plug-in's end-to-end tests (tests/plugin/golden/).

dc_blocker.txt: a seeded test signal (noise, a 0.3 DC offset and a step to
-0.2 halfway) and what scipy.signal.lfilter([1, -1], [1, -0.995]) makes of
it, one "input output" pair per line with 17 significant digits.
"""
import os

import numpy as np
from scipy.signal import lfilter

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'plugin', 'golden')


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


if __name__ == '__main__':
    main()
