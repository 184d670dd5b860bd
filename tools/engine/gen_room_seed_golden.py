#!/usr/bin/python3
"""Writes the seeds the advanced room's ray tracer starts from, for the test
RoomTracer.SeedIsTheHashOfTheRoomsSettings (tests/dsp/engine/RoomTracer_test.cpp).

The seed of a room is a 64-bit FNV-1a hash (offset basis 14695981039346656037,
prime 1099511628211) over its settings in this order: width, length, height
(little-endian IEEE doubles, -0 taken as +0), the source count (64-bit
integer), the three coordinates of both sources, then of both receivers, the
receiver mode, receiver radius, capture radius, radius compensation and
adaptive ray count (flags as 64-bit integers 0/1), for each of the six
surfaces its low and high reflectance, low and high scattering, whether a
crossover is given, the crossover, low-pass and high-pass edges, then the ray
count, the bounce limit, the density and the downward-rays flag. The hash h
is folded to 31 bits as (h ^ h >> 31 ^ h >> 62) & 0x7fffffff. The sample rate
and the seed field itself take no part.

Rooms (three): the settings' defaults; a furnished room with every field away
from its default; a one-source room whose zero coordinates are written -0,
with radius compensation on and the adaptive ray count off.

Output: tests/dsp/engine/golden/room_seed.json.
Run from anywhere:  /usr/bin/python3 tools/engine/gen_room_seed_golden.py
"""
import json
import os
import struct

MASK = (1 << 64) - 1


def fnv1a(data, h=14695981039346656037):
    for b in data:
        h ^= b
        h = (h * 1099511628211) & MASK
    return h


def number(v):
    return struct.pack('<d', 0.0 if v == 0.0 else float(v))


def whole(v):
    return struct.pack('<q', int(v))


def seed(room):
    parts = [number(room['width']), number(room['length']), number(room['height']),
             whole(room['sourceCount'])]
    for p in room['sources'] + room['receivers']:
        parts += [number(c) for c in p]
    parts += [whole(room['receiverMode']), number(room['receiverRadius']), number(room['captureRadius']),
              whole(room['radiusCompensation']), whole(room['adaptiveRayCount'])]
    for f in room['surfaces']:
        parts += [number(f['reflectanceLow']), number(f['reflectanceHigh']), number(f['scatteringLow']),
                  number(f['scatteringHigh']), whole(f['crossoverGiven']), number(f['crossoverHz']),
                  number(f['lowPassHz']), number(f['highPassHz'])]
    parts += [whole(room['rayCount']), whole(room['maxBounces']), number(room['density']),
              whole(room['downwardRays'])]
    h = fnv1a(b''.join(parts))
    return (h ^ (h >> 31) ^ (h >> 62)) & 0x7fffffff


def default_surface():
    return {'reflectanceLow': 0.8, 'reflectanceHigh': 0.8, 'scatteringLow': 0.5, 'scatteringHigh': 0.5,
            'crossoverGiven': False, 'crossoverHz': 700.0, 'lowPassHz': 20000.0, 'highPassHz': 20.0}


def default_room():
    return {'width': 5.0, 'length': 5.0, 'height': 3.0, 'sourceCount': 2,
            'sources': [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]], 'receivers': [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]],
            'receiverMode': 0, 'receiverRadius': 0.2, 'captureRadius': 0.0, 'radiusCompensation': False,
            'adaptiveRayCount': False, 'surfaces': [default_surface() for _ in range(6)],
            'rayCount': 1000, 'maxBounces': 1000, 'density': 1.0, 'downwardRays': False}


def furnished_room():
    room = default_room()
    room.update({'width': 6.2, 'length': 8.4, 'height': 3.1,
                 'sources': [[1.5, 2.0, 1.2], [4.7, 2.0, 1.2]], 'receivers': [[3.0, 5.5, 1.2], [3.2, 5.5, 1.2]],
                 'receiverMode': 1, 'receiverRadius': 0.15, 'captureRadius': 0.05, 'radiusCompensation': True,
                 'adaptiveRayCount': True, 'rayCount': 12000, 'maxBounces': 10000, 'density': 1.5,
                 'downwardRays': True})
    room['surfaces'] = [{'reflectanceLow': 0.7 + 0.02 * i, 'reflectanceHigh': 0.6 + 0.03 * i,
                         'scatteringLow': 0.2 + 0.05 * i, 'scatteringHigh': 0.4 + 0.05 * i,
                         'crossoverGiven': i % 2 == 1, 'crossoverHz': 500.0 + 100.0 * i,
                         'lowPassHz': 18000.0 - 1000.0 * i, 'highPassHz': 20.0 + 5.0 * i} for i in range(6)]
    return room


def negative_zero_room():
    room = default_room()
    room.update({'sourceCount': 1, 'sources': [[-0.0, 1.0, -0.0], [-0.0, -0.0, -0.0]],
                 'receivers': [[2.5, -0.0, 1.2], [-0.0, -0.0, -0.0]], 'captureRadius': -0.0,
                 'radiusCompensation': True})
    return room


def main():
    cases = []
    for name, room in (('defaults', default_room()), ('furnished', furnished_room()),
                       ('negative zeros', negative_zero_room())):
        cases.append({'name': name, 'settings': room, 'seed': seed(room)})
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', '..', 'tests', 'dsp', 'engine', 'golden', 'room_seed.json')
    with open(out, 'w') as f:
        json.dump({'cases': cases}, f, indent=1)
        f.write('\n')


if __name__ == '__main__':
    main()
