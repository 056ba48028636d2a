#!/usr/bin/env python3
"""Draws the program's icon for the desktop: 4-bit palette PNGs of 48 to 256 pixels and an SVG.

The picture is the one of the program's own 16 and 32 pixel icons (res/images/draw.py): a cover
in a black frame on a navy case, sky, sun and hills on the sleeve, two title lines below and a
grey spine shadow on the left. Here it is a list of shapes on a 32-unit grid. The PNGs are drawn
in the same sixteen colours without smoothing, so every size keeps the hard edges of the small
icons: a rectangle covers the pixels between its edges, a circle or polygon those whose centre
it holds. The SVG holds the same shapes.

Run it from anywhere; it writes next to itself, or into the folder it is given.
"""
import math
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_small_icons():
    """res/images/draw.py: the palette and the PNG writer of the small icons."""
    sys.dont_write_bytecode = True  # nothing of ours lands in res/images
    return runpy.run_path(os.path.join(HERE, '..', '..', 'res', 'images', 'draw.py'))


small = load_small_icons()
SIZES = [48, 64, 128, 256]
RGB = {letter: rgb for letter, rgb in small['PALETTE']}

# Shapes in painting order: ('rect', colour, x, y, width, height),
# ('polygon', colour, [(x, y), ...]) and ('circle', colour, cx, cy, r). Circles and polygons
# are the sleeve's picture and stay on the sky.
SKY = ('rect', 'c', 7, 5, 20, 16)
SHAPES = [
    ('rect', 'd', 2, 4, 2, 26),  # the spine's shadow
    ('rect', 'k', 4, 2, 26, 28),  # the case's edge
    ('rect', 'n', 5, 3, 24, 26),  # the case
    SKY,
    ('circle', 'y', 22, 9, 2.4),  # the sun
    # the hills, far and near
    ('polygon', 'g', [(7, 21), (7, 18.5), (14, 14.5), (19, 17), (22, 16), (27, 17.5), (27, 21)]),
    ('polygon', 't', [(7, 21), (7, 20), (12, 18.5), (18, 20), (22, 19), (27, 19.5), (27, 21)]),
    ('rect', 'w', 7, 23, 16, 1),  # the title
    ('rect', 's', 7, 26, 10, 1),  # the line below it
]


def inside(shape, x, y):
    """Whether the point (x, y) of the 32-unit grid lies in a circle or a polygon."""
    if shape[0] == 'circle':
        _, _, cx, cy, r = shape
        return math.hypot(x - cx, y - cy) <= r
    points = shape[2]
    hit = False
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def pixel_span(start, length, scale):
    """The pixels a rectangle's side covers: its edges rounded inwards, so that at sizes that
    are no multiple of 32 (48) a frame comes out as thick on the one side as on the other."""
    return math.ceil(start * scale - 1e-9), math.floor((start + length) * scale + 1e-9)


def raster(size):
    scale = size / 32
    rows = [['.'] * size for _ in range(size)]
    sky_xs, sky_ys = pixel_span(SKY[2], SKY[4], scale), pixel_span(SKY[3], SKY[5], scale)
    for shape in SHAPES:
        if shape[0] == 'rect':
            _, colour, x0, y0, w, h = shape
            xs, ys = pixel_span(x0, w, scale), pixel_span(y0, h, scale)
            for py in range(*ys):
                for px in range(*xs):
                    rows[py][px] = colour
            continue
        for py in range(*sky_ys):
            for px in range(*sky_xs):
                if inside(shape, (px + 0.5) / scale, (py + 0.5) / scale):
                    rows[py][px] = shape[1]
    return [''.join(row) for row in rows]


def number(v):
    return ('%g' % v)


def svg():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!-- Drawn by draw.py next to this file: edit the shapes there. -->',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">',
    ]
    for shape in SHAPES:
        fill = '#%02x%02x%02x' % RGB[shape[1]]
        if shape[0] == 'rect':
            x, y, w, h = (number(v) for v in shape[2:])
            lines.append('  <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                         % (x, y, w, h, fill))
        elif shape[0] == 'circle':
            cx, cy, r = (number(v) for v in shape[2:])
            lines.append('  <circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (cx, cy, r, fill))
        else:
            points = ' '.join('%s,%s' % (number(x), number(y)) for x, y in shape[2])
            lines.append('  <polygon points="%s" fill="%s"/>' % (points, fill))
    lines.append('</svg>')
    return '\n'.join(lines) + '\n'


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    for size in SIZES:
        small['write_png'](os.path.join(out, 'tembrolia-%d.png' % size), raster(size))
    with open(os.path.join(out, 'tembrolia.svg'), 'w') as f:
        f.write(svg())


if __name__ == '__main__':
    main()
