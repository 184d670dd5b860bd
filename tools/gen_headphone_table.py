#!/usr/bin/python3
"""Turns the headphone correction table (TSV) into the module's constant data.

    /usr/bin/python3 tools/gen_headphone_table.py [--tsv PATH] [--fitted PATH] [--out DIR]

Reads the 333 rows (row, brand, model, preamp, filter0..filter9, source) and
the AutoEq refit (tools/autoeq/fitted.tsv, written by tools/autoeq/fit_bands.py)
and writes two C++ sources into plugin/tables/:

  HeadphoneTableData.cpp  names, preamps and the ten points of every row
  HeadphonePictures.cpp   one PNG data URL per distinct picture

Both are committed, so the project builds without the TSV. The rows marked
AutoEq carry the refitted filters, which make the product's bands sound as
AutoEq's published filters do on textbook biquads; the published filters stay
in each row's source comment, and the refit must have been made from exactly
the filters the TSV holds. The preamp, the reference rows and the rows without
a public profile are taken from the TSV as they stand. Numbers are copied
as the decimal text of the TSV or of the refit (the compiler rounds each to the nearest
float, negative zeros included). Rows without a public profile get flat
points: a 0 dB low shelf at 105 Hz, eight 0 dB peaks and a 0 dB high shelf at
10 kHz, all at the positions and Q values of the usual layout, preamp 0.

Every row is checked for that layout before anything is written: point 0 a
low shelf at 105 Hz with Q 0.70, exactly one high shelf at 10000 Hz with
Q 0.70, eight peaks at 20..10000 Hz, -20..+20 dB, Q 0.18..6.00.

The pictures come from headphone_pictures.py. Three pairs of rows are the
same physical headphone under two names and share one picture; every other
row gets a picture of its own (checked here).
"""

import argparse
import base64
import os
import re
import sys

import headphone_pictures

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_TSV = os.path.join(ROOT, '..', 'shared', 'data', 'headphones.tsv')
DEFAULT_OUT = os.path.join(ROOT, 'plugin', 'tables')
DEFAULT_FITTED = os.path.join(HERE, 'autoeq', 'fitted.tsv')

ROW_COUNT = 333
DATA_URL_PREFIX = 'data:image/png;base64,'
MAX_DATA_URL = 16 * 1024

# Rows that show another row's picture (same headphone, two names), and the
# label the shared picture carries.
SHARED_PICTURE = {34: 35, 38: 39, 107: 103}
SHARED_LABEL = {35: 'AirPods 4', 39: 'AirPods Pro 2', 103: 'DT 880 250 Ohm'}

# Form of the rows whose source names none; AutoEq paths carry it.
IN_EAR = [r'^KZ ', r'^1MORE Quad Driver$', r'^Audio-Technica ATH-E\d', r'^Apple AirPods Pro',
          r'^Shure SE\d', r'^Etymotic ', r'^Tin ', r'^Truthear ', r'^Sony (WF|WI)-']
EARBUD = [r'^Apple AirPods( 4| \(3rd)', r'^Apple EarPods']
# Over-ear rows whose cups sit on the ear rather than around it.
ON_EAR = [r'^Koss (Porta Pro|KSC75)$', r'^Grado ', r'^Sennheiser HD 25', r'^Beats Solo',
          r'^Sony MDR-ZX', r'^Marshall Major', r'^Austrian Audio Hi-X50$', r'^Philips Fidelio M1$',
          r'^Aiaiai TMA-1', r'^V-MODA XS$', r'^JBL T450BT$', r'^Bowers & Wilkins P5$']

FLAT_LAYOUT = [('LS', 105, '0.70'), ('PK', 63, '1.00'), ('PK', 125, '1.00'), ('PK', 250, '1.00'),
               ('PK', 500, '1.00'), ('HS', 10000, '0.70'), ('PK', 1000, '1.00'), ('PK', 2000, '1.00'),
               ('PK', 4000, '1.00'), ('PK', 8000, '1.00')]
TYPE_CODE = {'LS': 'kEqPointLowShelf', 'PK': 'kEqPointPeak', 'HS': 'kEqPointHighShelf'}

NUM = re.compile(r'^-?\d+\.\d+$')


def fail(msg):
    sys.exit('gen_headphone_table: ' + msg)


def parse_point(text, where):
    parts = text.split(':')
    if len(parts) != 4 or parts[0] not in TYPE_CODE:
        fail('%s: bad filter %r' % (where, text))
    kind, freq, gain, q = parts
    if not freq.isdigit() or not NUM.match(gain) or not NUM.match(q):
        fail('%s: bad filter %r' % (where, text))
    return kind, int(freq), gain, q


def check_layout(points, where):
    kind0, freq0, _, q0 = points[0]
    if (kind0, freq0, float(q0)) != ('LS', 105, 0.70):
        fail(where + ': point 0 is not the 105 Hz low shelf')
    shelves = [p for p in points if p[0] == 'HS']
    if len(shelves) != 1 or shelves[0][1] != 10000 or float(shelves[0][3]) != 0.70:
        fail(where + ': needs exactly one 10 kHz high shelf with Q 0.70')
    if sum(1 for p in points[1:] if p[0] == 'LS'):
        fail(where + ': low shelf after point 0')
    peaks = [p for p in points if p[0] == 'PK']
    if len(peaks) != 8:
        fail(where + ': needs eight peaks')
    for _, freq, gain, q in peaks:
        if not (20 <= freq <= 10000 and -20.0 <= float(gain) <= 20.0 and 0.18 <= float(q) <= 6.0):
            fail(where + ': peak out of range')


def form_of(full_name, source):
    m = re.match(r'^AutoEq:results/[^/]+/(?:[^/]* )?(over-ear|in-ear|earbud)/', source)
    if m:
        form = m.group(1)
    elif any(re.search(p, full_name) for p in EARBUD):
        form = 'earbud'
    elif any(re.search(p, full_name) for p in IN_EAR):
        form = 'in-ear'
    else:
        form = 'over-ear'
    if form == 'over-ear' and any(re.search(p, full_name) for p in ON_EAR):
        form = 'on-ear'
    return form


def read_rows(path):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    header = lines[0].split('\t')
    if header[:4] != ['row', 'brand', 'model', 'preamp'] or header[-1] != 'source':
        fail('unexpected header')
    rows = []
    for n, line in enumerate(l for l in lines[1:] if l):
        cols = line.split('\t')
        if len(cols) != 15 or int(cols[0]) != n:
            fail('row %d: bad line' % n)
        brand, model, preamp, source = cols[1], cols[2], cols[3], cols[14]
        where = 'row %d (%s %s)' % (n, brand, model)
        if source == 'none':
            if preamp or any(cols[4:14]):
                fail(where + ': "none" row carries data')
            points = [(k, f, '0.0', q) for k, f, q in FLAT_LAYOUT]
            preamp = '0.0'
        else:
            if not NUM.match(preamp):
                fail(where + ': bad preamp')
            points = [parse_point(c, where) for c in cols[4:14]]
        check_layout(points, where)
        rows.append(dict(index=n, brand=brand, model=model, preamp=preamp, points=points,
                         source=source, form=form_of(brand + ' ' + model, source)))
    if len(rows) != ROW_COUNT:
        fail('expected %d rows, found %d' % (ROW_COUNT, len(rows)))
    names = [r['brand'] + ' ' + r['model'] for r in rows]
    if len(set(names)) != ROW_COUNT:
        fail('full names are not pairwise different')
    return rows


def read_fitted(path, rows):
    """Puts the refitted filters into the AutoEq rows; each keeps its published
    filters as 'published' for the source comment."""
    autoeq = {r['index']: r for r in rows if r['source'].startswith('AutoEq:')}
    seen = set()
    with open(path, encoding='ascii') as f:
        lines = [l.rstrip('\n') for l in f if l.strip() and not l.startswith('#')]
    if not lines or lines[0].split('\t')[:3] != ['row', 'published', 'fitted']:
        fail(path + ': unexpected header')
    for line in lines[1:]:
        cols = line.split('\t')
        if len(cols) < 3 or not cols[0].isdigit() or int(cols[0]) not in autoeq or int(cols[0]) in seen:
            fail('%s: bad line %r' % (path, line[:40]))
        r = autoeq[int(cols[0])]
        seen.add(r['index'])
        where = 'refit of row %d' % r['index']
        published = [parse_point(t, where) for t in cols[1].split(' ')]
        fitted = [parse_point(t, where) for t in cols[2].split(' ')]
        numeric = [(k, f, float(g), float(q)) for k, f, g, q in r['points']]
        if len(fitted) != 10 or [(k, f, float(g), float(q)) for k, f, g, q in published] != numeric:
            fail(where + ': made from other filters than the TSV holds; run tools/autoeq/fit_bands.py')
        if [p[0] for p in fitted] != [p[0] for p in r['points']]:
            fail(where + ': band kinds differ from the published ones')
        check_layout(fitted, where)
        r['published'] = r['points']
        r['points'] = fitted
    if seen != set(autoeq):
        fail('%s: no refit for rows %s' % (path, sorted(set(autoeq) - seen)[:10]))


def c_string(s):
    if any(c in s for c in '"\\') or not all(32 <= ord(c) < 127 for c in s):
        fail('name needs escaping: %r' % s)
    return '"%s"' % s


def c_float(text):
    return text + 'f'


def make_pictures(rows):
    """Distinct data URLs and, per row, the index of its picture."""
    urls, index_of_row = [], {}
    for r in rows:
        i = r['index']
        if i in SHARED_PICTURE:
            continue
        owner = rows[i]
        label = SHARED_LABEL.get(i, owner['model'])
        png = headphone_pictures.render(owner['brand'], label, owner['form'])
        url = DATA_URL_PREFIX + base64.b64encode(png).decode('ascii')
        if len(url) >= MAX_DATA_URL:
            fail('row %d: picture data URL too long (%d)' % (i, len(url)))
        index_of_row[i] = len(urls)
        urls.append(url)
    for i, owner in SHARED_PICTURE.items():
        if rows[i]['form'] != rows[owner]['form'] or rows[i]['brand'] != rows[owner]['brand']:
            fail('rows %d and %d cannot share a picture' % (i, owner))
        index_of_row[i] = index_of_row[owner]
    if len(set(urls)) != len(urls):
        fail('two rows outside the shared pairs have the same picture')
    return urls, [index_of_row[r['index']] for r in rows]


GENERATED = ('// Generated by tools/gen_headphone_table.py from the headphone correction\n'
             '// table; do not edit. Regenerate with:\n'
             '//   /usr/bin/python3 tools/gen_headphone_table.py --tsv <headphones.tsv>\n')


def write_rows(path, rows, picture_of_row):
    out = [GENERATED,
           '//\n'
           '// Correction values: rows marked "given" are the product\'s reference\n'
           '// profiles; rows marked "AutoEq" come from the public AutoEq project\n'
           '// (MIT License, see THIRD_PARTY_NOTICES.txt) at the path named, with the\n'
           '// filters AutoEq published (for textbook RBJ biquads) refitted to this\n'
           '// product\'s bands by tools/autoeq/fit_bands.py, so that they sound as\n'
           '// published; the published filters follow the path; rows marked\n'
           '// "no public profile" have none and carry flat points (every gain 0 dB,\n'
           '// preamp 0 dB) in the usual layout.\n'
           '// Point fields: {enabled, type, freq Hz, gain dB, Q}.\n\n'
           '#include "HeadphoneTableData.h"\n\n'
           'const BuiltInHeadphoneRow kBuiltInHeadphoneRows[kBuiltInHeadphoneCount] = {\n']
    for r, pic in zip(rows, picture_of_row):
        src = r['source']
        note = ('no public profile: flat' if src == 'none' else
                'given' if src == 'given' else 'AutoEq ' + src[len('AutoEq:results/'):])
        note = note.encode('ascii', 'backslashreplace').decode('ascii')  # source paths may hold non-ASCII
        out.append('  // %d: %s\n' % (r['index'], note))
        if 'published' in r:
            out.append('  //   published: %s\n' % ', '.join('%s %d %s %s' % p for p in r['published']))
        pts = ', '.join('{true, %s, %d, %s, %s}' % (TYPE_CODE[k], f, c_float(g), c_float(q))
                        for k, f, g, q in r['points'])
        out.append('  {%s, %s, %d, %s,\n   {%s}},\n' % (c_string(r['brand']), c_string(r['model']), pic,
                                                      c_float(r['preamp']), pts))
    out.append('};\n')
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(''.join(out))


def write_pictures(path, urls):
    piece = 2000  # well under every compiler's limit for one literal piece
    out = [GENERATED,
           '//\n'
           '// One PNG data URL per distinct picture (128 x 128, 8-bit palette, not\n'
           '// interlaced), drawn by tools/headphone_pictures.py.\n\n'
           '#include "HeadphoneTableData.h"\n\n'
           'const int kBuiltInHeadphoneImageCount = %d;\n\n' % len(urls),
           'const char* const kBuiltInHeadphoneImages[%d] = {\n' % len(urls)]
    for i, url in enumerate(urls):
        out.append('  // %d\n' % i)
        for k in range(0, len(url), piece):
            out.append('  "%s"\n' % url[k:k + piece])
        out.append('  ,\n')
    out.append('};\n')
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(''.join(out))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--tsv', default=DEFAULT_TSV)
    ap.add_argument('--fitted', default=DEFAULT_FITTED)
    ap.add_argument('--out', default=DEFAULT_OUT)
    args = ap.parse_args()
    rows = read_rows(args.tsv)
    read_fitted(args.fitted, rows)
    urls, picture_of_row = make_pictures(rows)
    write_rows(os.path.join(args.out, 'HeadphoneTableData.cpp'), rows, picture_of_row)
    write_pictures(os.path.join(args.out, 'HeadphonePictures.cpp'), urls)
    print('%d rows, %d pictures, data URLs %d..%d characters' %
          (len(rows), len(urls), min(map(len, urls)), max(map(len, urls))))


if __name__ == '__main__':
    main()
