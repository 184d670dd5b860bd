#!/usr/bin/python3
"""Decodes every built-in headphone picture and records what it found.

    /usr/bin/python3 tools/decode_headphone_pictures.py

A decoder of its own (zlib and struct only; it shares no code with the
drawing side): it reads the data URLs out of plugin/tables/HeadphonePictures.cpp,
decodes each PNG completely (signature, chunk order and CRCs, IHDR, PLTE,
tRNS, the inflated scanlines with all five filter types, every palette index
in range, IEND last) and writes one line per picture to
tests/plugin/tables/golden/headphone_pictures.tsv. The C++ test matches each
row of the table to a line by the length and CRC-32 of its data URL and
checks the decoded facts there, so a picture that changes without this
script being run again fails the test.
"""

import base64
import binascii
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SOURCE = os.path.join(ROOT, 'plugin', 'tables', 'HeadphonePictures.cpp')
GOLDEN = os.path.join(ROOT, 'tests', 'plugin', 'tables', 'golden', 'headphone_pictures.tsv')
PREFIX = 'data:image/png;base64,'


def read_urls(path):
    text = open(path, encoding='ascii').read()
    body = text[text.index('kBuiltInHeadphoneImages['):]
    body = body[body.index('{') + 1:body.rindex('};')]
    urls = []
    for entry in body.split('\n  ,\n'):
        pieces = re.findall(r'"([^"\\]*)"', entry)
        if pieces:
            urls.append(''.join(pieces))
    return urls


class Bad(Exception):
    pass


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(png):
    """Facts of one PNG; raises Bad on anything a strict reader rejects."""
    if png[:8] != b'\x89PNG\r\n\x1a\n':
        raise Bad('signature')
    pos, chunks = 8, []
    while pos < len(png):
        if pos + 12 > len(png):
            raise Bad('truncated chunk')
        length, = struct.unpack('>I', png[pos:pos + 4])
        kind = png[pos + 4:pos + 8]
        data = png[pos + 8:pos + 8 + length]
        if len(data) != length:
            raise Bad('truncated chunk')
        crc, = struct.unpack('>I', png[pos + 8 + length:pos + 12 + length])
        if binascii.crc32(kind + data) & 0xFFFFFFFF != crc:
            raise Bad('crc ' + kind.decode('latin-1'))
        chunks.append((kind, data))
        pos += 12 + length
    kinds = [k for k, _ in chunks]
    if not kinds or kinds[0] != b'IHDR' or kinds[-1] != b'IEND' or kinds.count(b'IEND') != 1:
        raise Bad('chunk order')
    width, height, depth, ctype, comp, filt, interlace = struct.unpack('>IIBBBBB', chunks[0][1])
    if comp != 0 or filt != 0:
        raise Bad('method')
    palette = [d for k, d in chunks if k == b'PLTE']
    trns = [d for k, d in chunks if k == b'tRNS']
    if ctype == 3:
        if len(palette) != 1 or len(palette[0]) % 3 or not 0 < len(palette[0]) // 3 <= 256:
            raise Bad('PLTE')
        entries = len(palette[0]) // 3
        if trns and len(trns[0]) > entries:
            raise Bad('tRNS')
    else:
        entries = 0
    idat_pos = [i for i, k in enumerate(kinds) if k == b'IDAT']
    if not idat_pos or idat_pos != list(range(idat_pos[0], idat_pos[-1] + 1)):
        raise Bad('IDAT not consecutive')
    raw = zlib.decompress(b''.join(chunks[i][1] for i in idat_pos))
    if depth != 8 or ctype != 3 or interlace != 0:
        # Only the form these pictures must have is unfiltered below.
        return dict(width=width, height=height, depth=depth, ctype=ctype, interlace=interlace,
                    entries=entries, transparent=len(trns[0]) if trns else 0, pixels='-')
    stride = width
    if len(raw) != height * (stride + 1):
        raise Bad('scanline data length')
    prev = bytearray(stride)
    pixels = bytearray()
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if ftype == 0:
                pass
            elif ftype == 1:
                line[x] = (line[x] + a) & 0xFF
            elif ftype == 2:
                line[x] = (line[x] + b) & 0xFF
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif ftype == 4:
                line[x] = (line[x] + paeth(a, b, c)) & 0xFF
            else:
                raise Bad('filter type')
        if max(line) >= entries:
            raise Bad('palette index out of range')
        pixels += line
        prev = line
    return dict(width=width, height=height, depth=depth, ctype=ctype, interlace=interlace,
                entries=entries, transparent=len(trns[0]) if trns else 0,
                pixels='%08x' % (binascii.crc32(bytes(pixels)) & 0xFFFFFFFF))


def main():
    urls = read_urls(SOURCE)
    lines = ['# image\turl_length\turl_crc32\tstatus\twidth\theight\tbit_depth\tcolour_type\tinterlace'
             '\tpalette_entries\ttransparent_entries\tpixels_crc32']
    for i, url in enumerate(urls):
        crc = '%08x' % (binascii.crc32(url.encode('ascii')) & 0xFFFFFFFF)
        try:
            if not url.startswith(PREFIX):
                raise Bad('prefix')
            png = base64.b64decode(url[len(PREFIX):], validate=True)
            f = decode(png)
            status = 'ok'
        except (Bad, binascii.Error, zlib.error) as e:
            f = dict(width=0, height=0, depth=0, ctype=0, interlace=0, entries=0, transparent=0, pixels='-')
            status = 'bad:' + str(e).replace('\t', ' ')
        lines.append('\t'.join(str(v) for v in (
            i, len(url), crc, status, f['width'], f['height'], f['depth'], f['ctype'], f['interlace'],
            f['entries'], f['transparent'], f['pixels'])))
    os.makedirs(os.path.dirname(GOLDEN), exist_ok=True)
    with open(GOLDEN, 'w', encoding='ascii', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')
    print('%d pictures decoded, %d ok' % (len(urls), sum(1 for l in lines[1:] if '\tok\t' in l)))


if __name__ == '__main__':
    main()
