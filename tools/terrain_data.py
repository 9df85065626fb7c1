#!/usr/bin/env python3
"""Writes a terrain data directory from one heightmap PNG, as `tavric terrain import` does.

    python3 tools/terrain_data.py --heightmap big.png --out assets/terrain/land [--region-size 256]
                                  [--far] [--far-splat splat.png] [--far-step N] [--height-scale S] [--check]

The heightmap (16-bit or 8-bit greyscale, grey + alpha for holes; colour is taken as its luminance) is cut into
square regions of N cells, (N + 1) x (N + 1) samples each, neighbours sharing their edge row; samples past the
image's edge are holes. terrain.json lists them; --far adds the coarse far map (far_heights.png, one texel every
--far-step samples) and --far-splat its RGBA splat (far_splat.png), resampled to it. Only files whose bytes change
are written, so a second run over the same input changes nothing; --check writes nothing and exits 1 when a file
would change. The bytes are those the engine's own command writes.
"""
import argparse
import json
import os
import struct
import sys
import zlib

MIN_REGION_SIZE, MAX_REGION_SIZE = 2, 2048
FAR_MAX_SIDE = 1024


def read_png(path):
    """(width, height, channels, bit_depth, rows): rows of channel values, unfiltered."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file (heightmaps are 16-bit (or 8-bit) greyscale PNGs)')
    at, idat, header = 8, b'', None
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
        at += 12 + length
    if header is None:
        raise ValueError('no IHDR chunk')
    width, height, depth, color, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(color)
    if channels is None or interlace or depth not in (8, 16):
        raise ValueError('only 8 or 16-bit grey, grey + alpha, RGB or RGBA PNGs without interlacing are read here')
    raw = zlib.decompress(idat)
    bpp = channels * depth // 8
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        if depth == 16:
            rows.append(list(struct.unpack('>%dH' % (stride // 2), bytes(line))))
        else:
            rows.append(list(line))
    return width, height, channels, depth, rows


def luminance(r, g, b):
    return (r * 77 + g * 150 + 29 * b) >> 8


def heightmap_samples(path):
    """Grey values at 16 bits and alpha (None without), as the engine's decoder gives them."""
    width, height, channels, depth, rows = read_png(path)
    grey, alpha = [], ([] if channels in (2, 4) else None)
    for row in rows:
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            v = px[0] if channels <= 2 else luminance(px[0], px[1], px[2])
            a = px[1] if channels == 2 else px[3] if channels == 4 else None
            if depth == 8:
                v = v << 8 | v
                a = None if a is None else a << 8 | a
            grey.append(v)
            if alpha is not None:
                alpha.append(a)
    return width, height, grey, alpha


def rgba8(path):
    width, height, channels, depth, rows = read_png(path)
    out = []
    for row in rows:
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            if depth == 16:
                px = [v >> 8 for v in px]
            if channels == 1:
                px = [px[0], px[0], px[0], 255]
            elif channels == 2:
                px = [px[0], px[0], px[0], px[1]]
            elif channels == 3:
                px = px + [255]
            out.extend(px)
    return width, height, out


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def stored_zlib(raw):
    out, at = bytearray(b'\x78\x01'), 0
    while True:
        n = min(65535, len(raw) - at)
        last = at + n == len(raw)
        out += bytes([1 if last else 0]) + struct.pack('<HH', n, n ^ 0xFFFF) + raw[at:at + n]
        at += n
        if at >= len(raw):
            break
    return bytes(out) + struct.pack('>I', zlib.adler32(raw) & 0xFFFFFFFF)


def encode_png(width, height, depth, color, samples):
    channels = {0: 1, 4: 2, 6: 4}[color]
    fmt = '>%dH' if depth == 16 else '%dB'
    per_row = width * channels
    raw = bytearray()
    for y in range(height):
        raw += b'\x00' + struct.pack(fmt % per_row, *samples[y * per_row:(y + 1) * per_row])
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, color, 0, 0, 0)) +
            chunk(b'IDAT', stored_zlib(bytes(raw))) + chunk(b'IEND', b''))


def build(o):
    if not MIN_REGION_SIZE <= o.region_size <= MAX_REGION_SIZE:
        raise ValueError('--region-size must be an integer in [2, 2048] (cells per region side)')
    if not o.height_scale > 0 or o.height_scale == float('inf'):
        raise ValueError('--height-scale must be a positive number of metres')
    if o.far_step and (o.far_step & (o.far_step - 1) or o.far_step < 1 or o.far_step > 65536):
        raise ValueError('--far-step must be a power of two in [1, 65536]')
    w, h, grey, alpha = heightmap_samples(o.heightmap)
    if w < 2 or h < 2:
        raise ValueError("'%s' is %d x %d: a terrain needs 2 x 2 samples" % (o.heightmap, w, h))
    n = o.region_size
    files, regions = [], []
    rng = [0.0, float(o.height_scale)]
    for rz in range((h - 1 + n - 1) // n):
        for rx in range((w - 1 + n - 1) // n):
            past_edge = (rx + 1) * n > w - 1 or (rz + 1) * n > h - 1
            with_alpha = alpha is not None or past_edge
            samples = []
            for r in range(n + 1):
                for c in range(n + 1):
                    sx, sz = rx * n + c, rz * n + r
                    inside = sx < w and sz < h
                    at = sz * w + sx if inside else 0
                    samples.append(grey[at] if inside else 0)
                    if with_alpha:
                        samples.append((alpha[at] if alpha is not None else 65535) if inside else 0)
            name = 'r_%d_%d.png' % (rx, rz)
            files.append((name, encode_png(n + 1, n + 1, 16, 4 if with_alpha else 0, samples)))
            regions.append({'location': [rx, rz], 'heights': name, 'height_range': rng})
    root = {'format': 1, 'region_size': n, 'regions': regions}
    if o.far or o.far_splat:
        step = o.far_step
        if not step:
            step = 1
            while step * 2 <= n // 64:
                step *= 2
            while (w - 1) // step + 1 > FAR_MAX_SIDE or (h - 1) // step + 1 > FAR_MAX_SIDE:
                step *= 2
        fw, fh = (w - 1) // step + 1, (h - 1) // step + 1
        if fw < 2 or fh < 2 or fw > 8192 or fh > 8192:
            raise ValueError('a far map at step %d is %d x %d texels (2 .. 8192 per side): choose another --far-step'
                             % (step, fw, fh))
        far = []
        for j in range(fh):
            for i in range(fw):
                at = j * step * w + i * step
                far.append(grey[at])
                if alpha is not None:
                    far.append(alpha[at])
        files.append(('far_heights.png', encode_png(fw, fh, 16, 4 if alpha is not None else 0, far)))
        entry = {'heights': 'far_heights.png', 'origin': [0, 0], 'step': step, 'height_range': rng}
        if o.far_splat:
            sw, sh, rgba = rgba8(o.far_splat)
            splat = []
            for j in range(fh):
                for i in range(fw):
                    x, y = i * sw // fw, j * sh // fh
                    splat.extend(rgba[(y * sw + x) * 4:(y * sw + x) * 4 + 4])
            files.append(('far_splat.png', encode_png(fw, fh, 8, 6, splat)))
            entry['splat'] = 'far_splat.png'
        root['far'] = entry
    root['source'] = {'heightmap': os.path.basename(o.heightmap), 'height_scale': float(o.height_scale),
                      'size': [w, h]}
    files.append(('terrain.json', (json.dumps(root, indent=2, sort_keys=True) + '\n').encode()))
    return files


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--heightmap', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--region-size', type=int, default=256)
    p.add_argument('--far', action='store_true')
    p.add_argument('--far-splat', default='')
    p.add_argument('--far-step', type=int, default=0)
    p.add_argument('--height-scale', type=float, default=1.0)
    p.add_argument('--check', action='store_true')
    o = p.parse_args(argv)
    try:
        files = build(o)
    except (OSError, ValueError, zlib.error) as e:
        print(json.dumps({'code': 'terrain.import.invalid', 'fix': 'tools/terrain_data.py --help',
                          'message': str(e)}, sort_keys=True), file=sys.stderr)
        return 1
    if not o.check:
        os.makedirs(o.out, exist_ok=True)
    changed, written, unchanged = [], 0, 0
    for name, data in files:
        path = os.path.join(o.out, name)
        try:
            with open(path, 'rb') as f:
                same = f.read() == data
        except OSError:
            same = False
        if same:
            unchanged += 1
            continue
        changed.append(name)
        if o.check:
            continue
        with open(path + '.tmp', 'wb') as f:
            f.write(data)
        os.replace(path + '.tmp', path)
        written += 1
    print(json.dumps({'changed': ', '.join(changed), 'event': 'terrain.import.check' if o.check else 'terrain.import',
                      'files': len(files), 'out': o.out, 'unchanged': unchanged, 'written': written},
                     sort_keys=True, separators=(',', ':')))
    return 1 if o.check and changed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
