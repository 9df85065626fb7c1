#!/usr/bin/env python3
"""Makes a normal map (glTF / OpenGL convention: +X right, +Y up, +Z out of the surface) from one PNG.

    python3 tools/normal_map.py height <height.png> <normal.png> [--strength S]
    python3 tools/normal_map.py albedo <texture.png> <normal.png> [--strength S]
    python3 tools/normal_map.py sprite <texture.png> <normal.png> [--strength S] [--bevel PX]

height: the PNG's luminance is the height (white high). albedo: the same from a colour texture, a quick bump from
its shading. sprite: the height rises from the sprite's edge (its alpha) over --bevel pixels, so a 3D board lit
from the side shows its outline; the normal map keeps the sprite's alpha. The normal map has the size of its
source, so a board or a mesh samples both with one uv. Only 8 or 16-bit PNGs without interlacing are read.
"""
import argparse
import math
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terrain_data import encode_png, luminance, rgba8  # noqa: E402


def height_field(mode, width, height, rgba, bevel):
    """Heights in [0, 1], one per pixel, row by row."""
    if mode != 'sprite':
        return [luminance(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]) / 255.0 for i in range(width * height)]
    # Distance to the nearest transparent pixel (or the image's edge), capped at the bevel: two passes of a
    # chamfer distance, then scaled to [0, 1].
    big = float(bevel + 1)
    d = [0.0 if rgba[i * 4 + 3] < 128 else big for i in range(width * height)]
    diag = math.sqrt(2.0)

    def at(x, y):
        return d[y * width + x] if 0 <= x < width and 0 <= y < height else 0.0

    for y in range(height):
        for x in range(width):
            i = y * width + x
            if d[i] > 0:
                d[i] = min(d[i], at(x - 1, y) + 1, at(x, y - 1) + 1, at(x - 1, y - 1) + diag, at(x + 1, y - 1) + diag)
    for y in range(height - 1, -1, -1):
        for x in range(width - 1, -1, -1):
            i = y * width + x
            if d[i] > 0:
                d[i] = min(d[i], at(x + 1, y) + 1, at(x, y + 1) + 1, at(x + 1, y + 1) + diag, at(x - 1, y + 1) + diag)
    return [min(v, bevel) / bevel for v in d]


def normals(width, height, h, strength):
    out = []
    for y in range(height):
        for x in range(width):
            left = h[y * width + max(x - 1, 0)]
            right = h[y * width + min(x + 1, width - 1)]
            up = h[max(y - 1, 0) * width + x]
            down = h[min(y + 1, height - 1) * width + x]
            # Image rows go down; the normal's +Y is up the image.
            nx, ny, nz = -(right - left) * strength, (down - up) * strength, 1.0
            length = math.sqrt(nx * nx + ny * ny + nz * nz)
            out.append(tuple(max(0, min(255, int(round((c / length * 0.5 + 0.5) * 255)))) for c in (nx, ny, nz)))
    return out


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('mode', choices=['height', 'albedo', 'sprite'])
    p.add_argument('source')
    p.add_argument('out')
    p.add_argument('--strength', type=float, default=2.0, help='how steep a full height step tilts the normal')
    p.add_argument('--bevel', type=int, default=3, help='sprite: pixels over which the edge rises')
    o = p.parse_args(argv)
    if not (o.strength > 0 and math.isfinite(o.strength)) or o.bevel < 1:
        print('normal_map.py: --strength must be > 0 and --bevel >= 1', file=sys.stderr)
        return 2
    try:
        width, height, rgba = rgba8(o.source)
    except (OSError, ValueError) as e:
        print('normal_map.py: %s: %s' % (o.source, e), file=sys.stderr)
        return 1
    h = height_field(o.mode, width, height, rgba, o.bevel)
    samples = []
    for i, n in enumerate(normals(width, height, h, o.strength)):
        alpha = rgba[i * 4 + 3] if o.mode == 'sprite' else 255
        samples.extend(n + (alpha,))
    data = encode_png(width, height, 8, 6, samples)
    with open(o.out, 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
