#!/usr/bin/python3
"""Writes the demo clip: 10 s of synthesised stereo music at 48 kHz, 24-bit.

Everything is made here from oscillators and seeded noise (no recorded or
third-party audio): a kick on every beat, a hi-hat on the off-beats, a bass
line, and a chord pad spread across the stereo field, at 112 BPM. The clip
peaks near -3 dBFS, so room and correction gains have headroom.

usage: gen_demo_clip.py OUTPUT.wav [--seconds S]
"""
import argparse
import wave

import numpy as np
from scipy.signal import lfilter

RATE = 48000


def envelope(n, attack_s, decay_s):
    t = np.arange(n) / RATE
    env = np.minimum(1.0, t / max(attack_s, 1e-6))
    return env * np.exp(-t / decay_s)


def render(seconds):
    rng = np.random.default_rng(20260723)
    n = int(seconds * RATE)
    left = np.zeros(n)
    right = np.zeros(n)
    beat = 60.0 / 112.0

    # Kick: a sine gliding from 120 Hz to 45 Hz, centred.
    k = int(0.35 * RATE)
    t = np.arange(k) / RATE
    freq = 45.0 + 75.0 * np.exp(-t / 0.04)
    kick = np.sin(2 * np.pi * np.cumsum(freq) / RATE) * envelope(k, 0.002, 0.12)
    # Hi-hat: high-passed noise bursts, slightly right.
    h = int(0.06 * RATE)
    hat_noise = rng.standard_normal(h)
    hat = np.diff(np.concatenate([[0.0], hat_noise])) * envelope(h, 0.001, 0.015) * 0.18

    pos = 0.0
    step = 0
    while pos < seconds:
        i = int(pos * RATE)
        if step % 2 == 0:
            m = min(k, n - i)
            left[i:i + m] += 0.8 * kick[:m]
            right[i:i + m] += 0.8 * kick[:m]
        else:
            m = min(h, n - i)
            left[i:i + m] += 0.6 * hat[:m]
            right[i:i + m] += 1.0 * hat[:m]
        pos += beat / 2
        step += 1

    # Bass: a soft saw through a one-pole low pass, one note per beat.
    bass_notes = [55.0, 55.0, 65.41, 49.0, 55.0, 73.42, 65.41, 49.0]
    b = int(beat * RATE)
    for j in range(int(seconds / beat) + 1):
        i = j * b
        if i >= n:
            break
        m = min(b, n - i)
        f = bass_notes[j % len(bass_notes)]
        ph = (np.arange(m) * f / RATE) % 1.0
        saw = 2.0 * ph - 1.0
        a = np.exp(-2 * np.pi * 400.0 / RATE)
        y = lfilter([1 - a], [1, -a], saw)
        y *= envelope(m, 0.005, 0.35) * 0.35
        left[i:i + m] += y
        right[i:i + m] += y

    # Pad: two chords of detuned sines, left and right voices apart.
    chords = [[220.0, 277.18, 329.63, 440.0], [196.0, 246.94, 293.66, 392.0]]
    bar = int(4 * beat * RATE)
    for j in range(int(seconds / (4 * beat)) + 1):
        i = j * bar
        if i >= n:
            break
        m = min(bar, n - i)
        t = np.arange(m) / RATE
        swell = np.sin(np.pi * np.minimum(1.0, t / (4 * beat))) ** 2
        for v, f in enumerate(chords[j % 2]):
            pan = 0.2 + 0.6 * v / 3.0
            tone = np.sin(2 * np.pi * f * t) + 0.5 * np.sin(2 * np.pi * f * 1.003 * t + v)
            left[i:i + m] += (1 - pan) * 0.05 * tone * swell
            right[i:i + m] += pan * 0.05 * tone * swell

    # Fade in and out, then normalise to -3 dBFS.
    fade = int(0.02 * RATE)
    ramp = np.linspace(0.0, 1.0, fade)
    for ch in (left, right):
        ch[:fade] *= ramp
        ch[-fade:] *= ramp[::-1]
    peak = max(np.max(np.abs(left)), np.max(np.abs(right)))
    scale = 10 ** (-3 / 20) / peak
    return left * scale, right * scale


def write_wav24(path, left, right):
    ints = np.round(np.stack([left, right], axis=1) * 8388607.0).astype(np.int32)
    ints = np.clip(ints, -8388608, 8388607)
    raw = ints.astype('<i4').tobytes()
    # keep the low three bytes of each little-endian 32-bit sample
    data = b''.join(raw[i:i + 3] for i in range(0, len(raw), 4))
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('output')
    ap.add_argument('--seconds', type=float, default=10.0)
    args = ap.parse_args()
    left, right = render(args.seconds)
    write_wav24(args.output, left, right)


if __name__ == '__main__':
    main()
