#!/usr/bin/env python3
"""Writes the 3D level's ground: terrain/hello3d/ (terrain.json and four
33 x 33 16-bit height regions, 32 m a side at 0.5 m between samples) and the
two layer textures beside this script (grass.png, rock.png, 16 x 16) with
their splat map (splat.png: both layers everywhere, the slope masks choose).

The ground, in the metres of the scene (the terrain node sits at
(-16, 0, -16)): a flat meadow just under the stone floor around the origin, a
gentle grassy hill rising to the east (at most about 23 degrees, walkable), a
hollow for the pond to the west and steep rocky ridges along the north and
west edges (the rock layer paints what is steeper than 30 degrees; the
pond's banks reach about 35)."""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "terrain", "hello3d")
REGION = 32  # cells per region side
SPACING = 0.5
ORIGIN = (-16.0, -16.0)
LO, HI = -2.0, 6.0  # metres at PNG value 0 and 65535


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def height(x, z):
    h = -0.02
    # The hill to the east, fading out to the north and south.
    h += 2.0 * smooth((x - 4.0) / 7.0) * (1 - smooth((abs(z + 1.0) - 6.0) / 3.0))
    # The ridges along the north and west edges.
    h += 5.0 * smooth((-8.5 - z) / 3.0)
    h += 3.0 * smooth((-12.5 - x) / 2.5)
    # The pond's hollow.
    d = math.hypot(x + 5.5, z + 3.5)
    h -= 1.4 * (1 - smooth(d / 3.0))
    return h


def png(path, width, height_px, rows, color_type, bit_depth):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height_px, bit_depth, color_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def write_region(rx, rz):
    rows = []
    for r in range(REGION + 1):
        row = b""
        for c in range(REGION + 1):
            x = ORIGIN[0] + (rx * REGION + c) * SPACING
            z = ORIGIN[1] + (rz * REGION + r) * SPACING
            v = round((height(x, z) - LO) / (HI - LO) * 65535)
            row += struct.pack(">H", max(0, min(65535, v)))
        rows.append(row)
    name = "r_%d_%d.png" % (rx, rz)
    png(os.path.join(OUT, name), REGION + 1, REGION + 1, rows, 0, 16)
    return name


def write_texture(name, base, spread, seed):
    rng = random.Random(seed)
    rows = []
    for _ in range(16):
        row = b""
        for _ in range(16):
            k = 1 + rng.uniform(-spread, spread)
            row += bytes(max(0, min(255, round(c * k))) for c in base) + b"\xff"
        rows.append(row)
    png(os.path.join(HERE, name), 16, 16, rows, 6, 8)


os.makedirs(OUT, exist_ok=True)
regions = []
for rz in range(2):
    for rx in range(2):
        regions.append('    {"location": [%d, %d], "heights": "%s", "height_range": [%g, %g]}'
                       % (rx, rz, write_region(rx, rz), LO, HI))
with open(os.path.join(OUT, "terrain.json"), "w") as f:
    f.write('{\n  "format": 1,\n  "region_size": %d,\n  "regions": [\n%s\n  ]\n}\n' % (REGION, ",\n".join(regions)))
write_texture("grass.png", (92, 138, 60), 0.18, 1)
png(os.path.join(HERE, "splat.png"), 4, 4, [b"\xff\xff\x00\x00" * 4] * 4, 6, 8)
write_texture("rock.png", (128, 122, 116), 0.25, 2)
