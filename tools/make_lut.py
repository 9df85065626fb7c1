#!/usr/bin/env python3
"""Writes a screen LUT strip: N blocks of N x N side by side (N*N x N pixels).

  python3 tools/make_lut.py identity --size 16 -o assets/luts/identity.png

"identity" maps every colour to itself (grade it in an image editor);
--warm W lifts red and lowers blue by W (0 to 0.2) for a gentle warm look.
"""
import argparse
import struct
import sys
import zlib


def png_bytes(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def strip_rows(n, warm):
    d = max(n - 1, 1)
    rows = []
    for g in range(n):
        row = []
        for x in range(n * n):
            r, b = x % n, x // n
            rf, gf, bf = r / d, g / d, b / d
            if warm:
                rf = rf + warm * (1.0 - rf) * rf * 4.0 * 0.5
                bf = bf - warm * bf * (1.0 - bf) * 4.0 * 0.5
            row += [max(0, min(255, round(v * 255))) for v in (rf, gf, bf)]
        rows.append(row)
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kind", choices=["identity"])
    ap.add_argument("--size", type=int, default=16, help="N, from 2 to 64")
    ap.add_argument("--warm", type=float, default=0.0)
    ap.add_argument("-o", "--output", required=True)
    a = ap.parse_args()
    if not 2 <= a.size <= 64:
        print("make_lut: --size must be from 2 to 64", file=sys.stderr)
        return 2
    with open(a.output, "wb") as f:
        f.write(png_bytes(a.size * a.size, a.size, strip_rows(a.size, a.warm)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
