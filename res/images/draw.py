#!/usr/bin/env python3
"""Draws the shell's icons and the toolbar strip as 4-bit palette PNGs.

Run it from anywhere; it writes next to itself. The pictures are grids of palette letters below,
so an edit is a change of letters. Index 0 is transparent; the other fifteen are the classic
sixteen-colour palette without magenta.
"""
import os
import struct
import zlib

PALETTE = [
    ('.', (0xC0, 0xC0, 0xC0)),  # transparent
    ('k', (0x00, 0x00, 0x00)),
    ('m', (0x80, 0x00, 0x00)),
    ('g', (0x00, 0x80, 0x00)),
    ('o', (0x80, 0x80, 0x00)),
    ('n', (0x00, 0x00, 0x80)),
    ('p', (0x80, 0x00, 0x80)),
    ('t', (0x00, 0x80, 0x80)),
    ('s', (0xC0, 0xC0, 0xC0)),
    ('d', (0x80, 0x80, 0x80)),
    ('r', (0xFF, 0x00, 0x00)),
    ('l', (0x00, 0xFF, 0x00)),
    ('y', (0xFF, 0xFF, 0x00)),
    ('b', (0x00, 0x00, 0xFF)),
    ('c', (0x00, 0xFF, 0xFF)),
    ('w', (0xFF, 0xFF, 0xFF)),
]
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    height = len(rows)
    width = len(rows[0])
    assert all(len(r) == width for r in rows), path
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        nibbles = [INDEX[c] for c in row] + ([0] if width % 2 else [])
        for hi, lo in zip(nibbles[0::2], nibbles[1::2]):
            raw.append(hi << 4 | lo)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 4, 3, 0, 0, 0))
    png += chunk(b'PLTE', b''.join(bytes(rgb) for _, rgb in PALETTE))
    png += chunk(b'tRNS', b'\x00')  # index 0 fully transparent, the rest opaque
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def grid(text):
    return [line for line in text.strip('\n').split('\n')]


# ---- toolbar: eight 16 x 15 images in button order
NEW = grid('''
................
...kkkkkkkk.....
...kwwwwwwkk....
...kwwwwwwkwk...
...kwwwwwwkkkk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kkkkkkkkkkk..
................
''')

OPEN = grid('''
................
.........kkk....
........k...k.k.
.............kk.
.kkk........kkk.
kywykkkkkkk.....
kwywywywywk.....
kywykkkkkkkkkkk.
kwykoooooooooook
kykoooooooooook.
kwkoooooooooook.
kkoooooooooook..
kkkkkkkkkkkkk...
................
................
''')

SAVE = grid('''
................
.kkkkkkkkkkkkkk.
.ktkwwwwwwwwktk.
.ktkwwwwwwwwkkk.
.ktkwwwwwwwwktk.
.ktkwwwwwwwwktk.
.ktkkkkkkkkkktk.
.kttttttttttttk.
.kttkkkkkkkkttk.
.kttkkkkkksktk..
.kttkkkkkksktk..
.kttkkkkkksktk..
..kkkkkkkkkkkk..
................
................
''')

CUT = grid('''
................
....k.....k.....
....k.....k.....
....k.....k.....
....kk...kk.....
.....k...k......
.....kk.kk......
......kkk.......
.......k........
......nkn.......
....nnn.nnn.....
...n..n.n..n....
...n..n.n..n....
...n..n.n..n....
....nn...nn.....
''')

COPY = grid('''
................
kkkkkk..........
kwwwwkk.........
kwkkwkwk........
kwwwwkkkkkkk....
kwkkkkwwwwwkk...
kwwwwkwkkkwkwk..
kwkkkkwwwwwkkkk.
kwwwwkwkkkkkwwk.
kkkkkkwwwwwwwwk.
......wkkkkkkwk.
......kwwwwwwwk.
......kkkkkkkkk.
................
................
''')

PASTE = grid('''
................
.....kkkk.......
.kkkkyyyykkkk...
kodkyykkyykdok..
kodkkkkkkkkdok..
kodddddddddook..
kooooonnnnnnnn..
kooooonwwwwwnwn.
kooooonwkkkwnnnn
kooooonwwwwwwwwn
kooooonwkkkkkkwn
kooooonwwwwwwwwn
.kkkkknwkkkkkkwn
......nwwwwwwwwn
......nnnnnnnnnn
''')

PRINT = grid('''
................
....kkkkkkkk....
....kwwwwwwk....
....kwkkkkwk....
....kwwwwwwk....
..kkkkkkkkkkkk..
.kssssssssssssk.
.ksswwwwwwwwssk.
.kssssssssslssk.
.kkkkkkkkkkkkkk.
.kdkwwwwwwwwkdk.
.kdkwkkkkkkwkdk.
..kkwwwwwwwwkk..
....kkkkkkkkk...
................
''')

ABOUT = grid('''
................
.....nnnnnn.....
...nnwwwwwwnn...
..nwwwwnnwwwwn..
..nwwwnwwnwwwn..
.nwwwwwwwnwwwwn.
.nwwwwwwnwwwwwn.
.nwwwwwnwwwwwwn.
..nwwwwnwwwwwn..
..nwwwwwwwwwwn..
...nnwwnwwwnn...
.....nnwnnn.....
.......nwn......
........nn......
................
''')

TOOLBAR = [NEW, OPEN, SAVE, CUT, COPY, PASTE, PRINT, ABOUT]


# ---- icons: a cover in a frame, 32 x 32 and 16 x 16
def cover(size):
    rows = [['.'] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                rows[y][x] = c

    s = size / 32.0

    def sc(v):
        return int(round(v * s))

    # the case: black edge, navy back
    fill(sc(4), sc(2), sc(30), sc(30), 'k')
    fill(sc(5), sc(3), sc(29), sc(29), 'n')
    # the sleeve's picture: sky, sun, hills
    fill(sc(7), sc(5), sc(27), sc(21), 'c')
    fill(sc(20), sc(7), sc(24), sc(11), 'y')
    for x in range(sc(7), sc(27)):
        top = sc(15) + abs((x - sc(14)) // 2) if x < sc(20) else sc(17)
        for y in range(min(top, sc(21)), sc(21)):
            rows[y][x] = 'g'
    # the title lines
    fill(sc(7), sc(23), sc(23), sc(24) if size >= 32 else sc(23) + 1, 'w')
    if size >= 32:
        fill(sc(7), sc(26), sc(17), sc(27), 's')
    # a spine shadow on the left
    fill(sc(2), sc(4), sc(4), sc(30), 'd')
    return [''.join(r) for r in rows]


def document(size):
    rows = [['.'] * size for _ in range(size)]
    s = size / 32.0

    def sc(v):
        return int(round(v * s))

    left, top, right, bottom, fold = sc(5), sc(1), sc(26), sc(31), sc(7)
    for y in range(top, bottom):
        for x in range(left, right):
            rows[y][x] = 'w'
    for x in range(left, right):
        rows[top][x] = 'k'
        rows[bottom - 1][x] = 'k'
    for y in range(top, bottom):
        rows[y][left] = 'k'
        rows[y][right - 1] = 'k'
    # the folded corner
    for i in range(fold):
        for j in range(fold - i):
            rows[top + i][right - 1 - j] = '.'
        rows[top + i][right - 1 - (fold - i)] = 'k'
    for i in range(fold + 1):
        rows[top + fold][right - 1 - i] = 'k'
        rows[top + i][right - 1 - fold] = 'k'
    # a small cover on the page
    for y in range(sc(12), sc(25)):
        for x in range(sc(9), sc(22)):
            rows[y][x] = 'n'
    for y in range(sc(13), sc(20)):
        for x in range(sc(10), sc(21)):
            rows[y][x] = 'c'
    for y in range(sc(17), sc(20)):
        for x in range(sc(10), sc(21)):
            rows[y][x] = 'g'
    return [''.join(r) for r in rows]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for image in TOOLBAR:
        assert len(image) == 15 and all(len(r) == 16 for r in image), image
    strip = [''.join(image[y] for image in TOOLBAR) for y in range(15)]
    write_png(os.path.join(here, 'toolbar.png'), strip)
    write_png(os.path.join(here, 'tembrolia-32.png'), cover(32))
    write_png(os.path.join(here, 'tembrolia-16.png'), cover(16))
    write_png(os.path.join(here, 'document-32.png'), document(32))
    write_png(os.path.join(here, 'document-16.png'), document(16))


if __name__ == '__main__':
    main()
