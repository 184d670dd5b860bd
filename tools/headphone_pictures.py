"""Draws the 128 x 128 pictures of the built-in headphone models.

Each picture is a light card in a tint of the brand's colour with a glyph of
the headphone's form (over-ear, on-ear, in-ear monitor or earbud) in the
brand's colour, the brand's initials in the middle of the glyph, and the
brand and model names in small capitals below. Everything is drawn from
vector shapes at 4x4 supersampling and written as an 8-bit palette PNG
(colour type 3, no interlace) with a tRNS chunk for the card's rounded
corners. The output depends only on the names and the form: no clock, no
randomness, no fonts of the system (the 5x7 font is below).

Used by gen_headphone_table.py; needs numpy and the standard library only.
"""

import colorsys
import struct
import zlib

import numpy as np

SIZE = 128
SUPER = 4  # supersampling factor per axis: 16 coverage levels per pixel

# 5x7 capitals, digits and the punctuation that model names use.
FONT = {
    ' ': ['.....'] * 7,
    '!': ['..#..', '..#..', '..#..', '..#..', '..#..', '.....', '..#..'],
    '&': ['.##..', '#..#.', '#.#..', '.#...', '#.#.#', '#..#.', '.##.#'],
    '(': ['...#.', '..#..', '.#...', '.#...', '.#...', '..#..', '...#.'],
    ')': ['.#...', '..#..', '...#.', '...#.', '...#.', '..#..', '.#...'],
    '-': ['.....', '.....', '.....', '#####', '.....', '.....', '.....'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['####.', '....#', '....#', '.###.', '....#', '....#', '####.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['###..', '#..#.', '#...#', '#...#', '#...#', '#..#.', '###..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
}
GLYPH_W, GLYPH_H = 5, 7

FORMS = ('over-ear', 'on-ear', 'in-ear', 'earbud')

INK = (44, 46, 54)        # model text and cushions
WHITE = (250, 250, 252)


def _hls(h, l, s):
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    return (round(r * 255), round(g * 255), round(b * 255))


def brand_colours(brand):
    """Main colour and card tint of a brand, from a hash of its name."""
    hue = (zlib.crc32(brand.encode('ascii')) % 360) / 360.0
    return _hls(hue, 0.40, 0.60), _hls(hue, 0.93, 0.55)


def initials(brand):
    """Up to three letters a user associates with the brand."""
    words = [w for w in brand.replace('-', ' ').split(' ') if w]
    if len(words) > 1:
        return ''.join(w[0] for w in words[:3]).upper()
    word = words[0]
    if len(word) <= 4 and word.upper() == word:
        return word.upper()                       # AKG, JBL, KZ, OLLO
    caps = [c for c in word[1:] if c.isupper()]
    if word[0].isupper() and caps and word.upper() != word:
        return (word[0] + caps[0]).upper()        # HyperX, AudioQuest
    return word[:2].upper() if word.upper() == word else word[0].upper()


def wrap(text, width):
    """Greedy word wrap; words longer than a line are cut."""
    lines, line = [], ''
    for word in text.split(' '):
        while len(word) > width:
            if line:
                lines.append(line)
                line = ''
            lines.append(word[:width])
            word = word[width:]
        if not line:
            line = word
        elif len(line) + 1 + len(word) <= width:
            line += ' ' + word
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


class Canvas:
    """Shapes as masks on the supersampled grid, composited in layer order."""

    def __init__(self):
        n = SIZE * SUPER
        coords = (np.arange(n, dtype=np.float64) + 0.5) / SUPER
        self.x, self.y = np.meshgrid(coords, coords)
        self.premul = np.zeros((SIZE, SIZE, 3))
        self.alpha = np.zeros((SIZE, SIZE))

    def paint(self, mask, colour):
        cov = mask.reshape(SIZE, SUPER, SIZE, SUPER).mean(axis=(1, 3))
        c = np.array(colour, dtype=np.float64)
        self.premul = cov[..., None] * c + (1.0 - cov[..., None]) * self.premul
        self.alpha = cov + (1.0 - cov) * self.alpha

    # Shapes -----------------------------------------------------------------
    def rounded_rect(self, x0, y0, x1, y1, r):
        cx = np.clip(self.x, x0 + r, x1 - r)
        cy = np.clip(self.y, y0 + r, y1 - r)
        return (self.x >= x0) & (self.x <= x1) & (self.y >= y0) & (self.y <= y1) & \
            ((self.x - cx) ** 2 + (self.y - cy) ** 2 <= r * r)

    def ellipse(self, cx, cy, rx, ry):
        return ((self.x - cx) / rx) ** 2 + ((self.y - cy) / ry) ** 2 <= 1.0

    def upper_ring(self, cx, cy, r_in, r_out):
        d2 = (self.x - cx) ** 2 + (self.y - cy) ** 2
        return (d2 >= r_in * r_in) & (d2 <= r_out * r_out) & (self.y <= cy)

    def capsule(self, ax, ay, bx, by, r):
        dx, dy = bx - ax, by - ay
        t = np.clip(((self.x - ax) * dx + (self.y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0)
        return (self.x - (ax + t * dx)) ** 2 + (self.y - (ay + t * dy)) ** 2 <= r * r

    def curve(self, p0, p1, p2, r, steps=12):
        """Quadratic Bezier drawn as a chain of capsules."""
        mask = np.zeros_like(self.x, dtype=bool)
        pts = []
        for i in range(steps + 1):
            t = i / steps
            pts.append(((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
                        (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]))
        for a, b in zip(pts, pts[1:]):
            mask |= self.capsule(a[0], a[1], b[0], b[1], r)
        return mask

    def text(self, s, cx, top, scale, spacing=1):
        """Text centred on cx, glyph cells of `scale` picture pixels."""
        width = len(s) * (GLYPH_W + spacing) - spacing
        x0 = int(round(cx - width * scale / 2.0))
        mask = np.zeros_like(self.x, dtype=bool)
        cell = scale * SUPER
        for i, ch in enumerate(s):
            rows = FONT[ch]
            gx = x0 + i * (GLYPH_W + spacing) * scale
            for j, row in enumerate(rows):
                for k, bit in enumerate(row):
                    if bit == '#':
                        px = (gx + k * scale) * SUPER
                        py = (top + j * scale) * SUPER
                        mask[py:py + cell, px:px + cell] = True
        return mask

    def pixels(self):
        """Quantised RGBA image as an (H, W) array of packed 32-bit values."""
        a = self.alpha
        rgb = np.where(a[..., None] > 0, self.premul / np.maximum(a[..., None], 1e-12), 0.0)
        rgb = np.clip(np.round(rgb), 0, 255).astype(np.uint32)
        a8 = np.clip(np.round(a * 255), 0, 255).astype(np.uint32)
        rgb[a8 == 0] = 0
        return (rgb[..., 0] << 24) | (rgb[..., 1] << 16) | (rgb[..., 2] << 8) | a8


def _draw_glyph(cv, form, main):
    """The headphone glyph; returns the horizontal room left for initials."""
    dark = tuple(int(c * 0.55) for c in main)
    if form in ('over-ear', 'on-ear'):
        big = form == 'over-ear'
        r_out = 46.0 if big else 40.0
        band_y = 50.0 if big else 54.0
        cup_dx = 41.0 if big else 36.0
        cv.paint(cv.upper_ring(64, band_y, r_out - 6.0, r_out), main)
        for side in (-1, 1):
            cx = 64 + side * cup_dx
            cv.paint(cv.capsule(64 + side * (r_out - 3.0), band_y - 4, cx, band_y + 2, 3.0), dark)
            if big:
                cv.paint(cv.ellipse(cx, 62, 12.0, 20.0), main)
                cv.paint(cv.ellipse(cx - side * 10.0, 62, 5.0, 17.0), INK)
            else:
                cv.paint(cv.ellipse(cx, 64, 12.5, 12.5), main)
                cv.paint(cv.ellipse(cx - side * 10.0, 64, 4.0, 11.0), INK)
        return 48.0 if big else 40.0
    if form == 'in-ear':
        cv.paint(cv.capsule(64, 6, 64, 16, 1.6), dark)
        for side in (-1, 1):
            sx = 64 + side * 37.0
            cv.paint(cv.curve((sx - side * 6.0, 54), (sx - side * 4.0, 20), (64, 16), 1.6), dark)
            cv.paint(cv.capsule(sx + side * 2.0, 66, 64 + side * 28.0, 58, 4.0), INK)
            cv.paint(cv.ellipse(sx, 64, 14.0, 11.0), main)
            cv.paint(cv.ellipse(sx - side * 2.0, 62, 6.0, 4.0), WHITE)
        return 36.0
    # earbud: round head with a stem, seen from the front
    for side in (-1, 1):
        hx = 64 + side * 33.0
        cv.paint(cv.capsule(hx + side * 2.0, 44, hx + side * 5.0, 76, 4.5), main)
        cv.paint(cv.ellipse(hx, 36, 12.0, 12.0), main)
        cv.paint(cv.ellipse(hx - side * 5.0, 34, 4.0, 5.5), INK)
    return 34.0


def render(brand, label, form):
    """Palette PNG bytes of one picture."""
    if form not in FORMS:
        raise ValueError('unknown form ' + form)
    main, tint = brand_colours(brand)
    cv = Canvas()
    cv.paint(cv.rounded_rect(1, 1, 127, 127, 16.0), tint)
    room = _draw_glyph(cv, form, main)

    letters = initials(brand)
    scale = 3
    while scale > 1 and (len(letters) * (GLYPH_W + 1) - 1) * scale > room:
        scale -= 1
    top = 56 if form != 'earbud' else 48
    cv.paint(cv.text(letters, 64, top - (GLYPH_H * scale) // 2, scale), INK)

    cv.paint(cv.text(brand.upper(), 64, 84, 1), main)
    lines = wrap(label.upper(), 20)
    if len(lines) > 3:
        raise ValueError('label too long: ' + label)
    y = 96 if len(lines) < 3 else 94
    for line in lines:
        cv.paint(cv.text(line, 64, y, 1), INK)
        y += 10
    return encode_png(cv.pixels())


def _chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(packed):
    """8-bit palette PNG of an image of packed RGBA values (<= 256 colours)."""
    colours = np.unique(packed)
    # Non-opaque colours first keeps the tRNS chunk short.
    order = sorted(int(c) for c in colours)
    order = [c for c in order if c & 0xFF != 0xFF] + [c for c in order if c & 0xFF == 0xFF]
    if len(order) > 256:
        raise ValueError('more than 256 colours')
    lookup = {c: i for i, c in enumerate(order)}
    index = np.vectorize(lookup.__getitem__, otypes=[np.uint8])(packed)
    height, width = index.shape
    raw = b''.join(b'\x00' + index[row].tobytes() for row in range(height))
    plte = b''.join(struct.pack('BBB', (c >> 24) & 0xFF, (c >> 16) & 0xFF, (c >> 8) & 0xFF) for c in order)
    alphas = bytes(c & 0xFF for c in order if c & 0xFF != 0xFF)
    out = b'\x89PNG\r\n\x1a\n'
    out += _chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
    out += _chunk(b'PLTE', plte)
    if alphas:
        out += _chunk(b'tRNS', alphas)
    out += _chunk(b'IDAT', zlib.compress(raw, 9))
    out += _chunk(b'IEND', b'')
    return out
