#!/usr/bin/env python3
"""Packs a project's sprite folders into the atlases the engine reads.

    python3 tools/atlas_pack.py pack-all [--project DIR] [--check]
    python3 tools/atlas_pack.py pack NAME [--project DIR] [--check]
    python3 tools/atlas_pack.py info [--project DIR] [--json]

Each source atlas is a JSON file assets/sprite_atlases/<name>.json. Its PNGs are found, in every subfolder, under
its source root: assets/sprite_atlases/<name>/ by default, or "sources_root" ("/art/hero" from the project root,
"hero" from assets/sprite_atlases/). Optional keys: "padding" (pixels between sprites, default 2), "max_page_size"
(default 2048) and "trim" (cut transparent borders, default true). A sprite's id is its path under the source root
without ".png" ("hero/idle_0"); ids are unique across all atlases. A "metadata.json" beside images may give each
image (by file name without ".png") an "origin": [x, y], its pivot in pixels of the untrimmed image.

pack-all writes generated/sprite_atlases/<name>/atlas.json with its pages (page0.png, ...) for every source, and
generated/sprite_atlases/index.json listing them (atlases that have an atlas.json there but no source are kept in
the index). Only files whose bytes change are written, so a second run over the same input changes nothing;
--check writes nothing and exits 1 when a file would change. info lists the sprite ids the engine will find.
Exit status: 0 done, 1 a problem (each printed with its file), 2 bad arguments.
"""
import argparse
import json
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # nothing written into the engine's checkout

SOURCE_DIR = 'assets/sprite_atlases'
OUT_DIR = 'generated/sprite_atlases'
PNG_MAGIC = b'\x89PNG\r\n\x1a\n'
MAX_SIDE = 16384


class PackError(Exception):
    pass


# --- PNG ------------------------------------------------------------------------------------------------------------

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def _unfilter(raw, width, height, bits_per_pixel):
    bpp = max(1, bits_per_pixel // 8)
    stride = (width * bits_per_pixel + 7) // 8
    if len(raw) < height * (stride + 1):
        raise ValueError('image data is truncated')
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                line[i] = (line[i] + ((line[i - bpp] if i >= bpp else 0) + prev[i]) // 2) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                c = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(a, prev[i], c)) & 0xFF
        elif kind != 0:
            raise ValueError('unknown row filter %d' % kind)
        rows.append(line)
        prev = line
    return rows


def read_png(path):
    """(width, height, rgba bytearray) of any non-interlaced PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != PNG_MAGIC:
        raise ValueError('not a PNG file')
    at, idat, header, palette, trns = 8, [], None, None, None
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError('chunk %r is truncated' % kind.decode('latin-1'))
        if kind == b'IHDR' and length == 13:
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
        at += 12 + length
    if header is None:
        raise ValueError('no IHDR chunk')
    width, height, depth, color, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(color)
    allowed = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
    if channels is None or depth not in allowed[color]:
        raise ValueError('colour type %d at %d bits is not a valid PNG format' % (color, depth))
    if interlace:
        raise ValueError('interlaced PNGs are not read; save it without interlacing')
    if not (0 < width <= MAX_SIDE and 0 < height <= MAX_SIDE):
        raise ValueError('size %d x %d is outside 1..%d' % (width, height, MAX_SIDE))
    if color == 3 and not palette:
        raise ValueError('palette image without a PLTE chunk')
    try:
        raw = zlib.decompress(b''.join(idat))
    except zlib.error as e:
        raise ValueError('image data is corrupt (%s)' % e)
    rows = _unfilter(raw, width, height, channels * depth)
    out = bytearray(width * height * 4)
    o = 0
    for line in rows:
        if depth < 8:
            mask, per = (1 << depth) - 1, 8 // depth
            values = [(line[x // per] >> (8 - depth * (x % per + 1))) & mask for x in range(width)]
        elif depth == 16:
            values = list(struct.unpack('>%dH' % (len(line) // 2), bytes(line)))
        else:
            values = line
        for x in range(width):
            if color == 3:
                i = values[x]
                if 3 * i + 3 > len(palette):
                    raise ValueError('palette index %d is past the palette' % i)
                r, g, b = palette[3 * i:3 * i + 3]
                a = trns[i] if trns is not None and i < len(trns) else 255
            else:
                px = values[x * channels:(x + 1) * channels]
                key = tuple(px)
                if color in (0, 4):
                    v = px[0] if depth != 16 else px[0] >> 8
                    if depth < 8:
                        v = v * 255 // ((1 << depth) - 1)
                    r = g = b = v
                    a = (px[1] >> 8 if depth == 16 else px[1]) if color == 4 else 255
                    if color == 0 and trns is not None and len(trns) >= 2 and key[0] == struct.unpack('>H', trns[:2])[0]:
                        a = 0
                else:
                    r, g, b = (c >> 8 for c in px[:3]) if depth == 16 else px[:3]
                    a = (px[3] >> 8 if depth == 16 else px[3]) if color == 6 else 255
                    if color == 2 and trns is not None and len(trns) >= 6 and key == struct.unpack('>3H', trns[:6]):
                        a = 0
            out[o:o + 4] = bytes((r, g, b, a))
            o += 4
    return width, height, out


def _chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def encode_png(width, height, rgba):
    stride = width * 4
    raw = bytearray()
    for y in range(height):
        raw += b'\x00' + rgba[y * stride:(y + 1) * stride]
    return (PNG_MAGIC + _chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            _chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + _chunk(b'IEND', b''))


# --- packing --------------------------------------------------------------------------------------------------------

def trim_box(width, height, rgba):
    """(x, y, w, h) of the pixels that are not fully transparent; the whole image when none is."""
    xs, ys = [], []
    for y in range(height):
        row = rgba[y * width * 4:(y + 1) * width * 4]
        opaque = [x for x in range(width) if row[x * 4 + 3]]
        if opaque:
            ys.append(y)
            xs.extend((opaque[0], opaque[-1]))
    if not ys:
        return 0, 0, width, height
    return min(xs), ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1


def shelf_pack(sizes, side, padding):
    """Places (w, h) boxes, tallest first, on shelves of a side x side page; positions or None when one misses."""
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], -sizes[i][0], i))
    places = [None] * len(sizes)
    x = y = shelf = 0
    for i in order:
        w, h = sizes[i]
        if x > 0 and x + w > side:
            x, y, shelf = 0, y + shelf + padding, 0
        if x + w > side or y + h > side:
            return None
        places[i] = (x, y)
        x += w + padding
        shelf = max(shelf, h)
    return places


def pages_for(sizes, max_side, padding):
    """[(side, [(index, x, y)])]: the smallest square power-of-two pages, more pages when one is not enough."""
    pending = list(range(len(sizes)))
    pages = []
    while pending:
        side = 1
        while side < max_side and shelf_pack([sizes[i] for i in pending], side, padding) is None:
            side *= 2
        places = shelf_pack([sizes[i] for i in pending], side, padding)
        if places is not None:
            pages.append((side, [(i, *p) for i, p in zip(pending, places)]))
            break
        # Fill one full page with what fits, in id order, and carry the rest.
        taken = []
        for i in pending:
            if shelf_pack([sizes[j] for j in taken + [i]], max_side, padding) is not None:
                taken.append(i)
        places = shelf_pack([sizes[j] for j in taken], max_side, padding)
        pages.append((max_side, [(i, *p) for i, p in zip(taken, places)]))
        pending = [i for i in pending if i not in taken]
    return pages


def source_root(project, name, doc):
    root = doc.get('sources_root') if isinstance(doc, dict) else None
    if isinstance(root, str) and root:
        rel = root[1:] if root.startswith('/') else SOURCE_DIR + '/' + root
    else:
        rel = SOURCE_DIR + '/' + name
    full = os.path.realpath(os.path.join(project, rel))
    if os.path.relpath(full, os.path.realpath(project)).split(os.sep)[0] == '..':
        raise PackError('%s/%s.json: "sources_root" %r leaves the project' % (SOURCE_DIR, name, root))
    return rel, full


def option(doc, key, default, low, high, path):
    value = doc.get(key, default)
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise PackError('%s: "%s" must be an integer in %d..%d' % (path, key, low, high))
    return value


def build_atlas(project, name):
    """{relative path: bytes} of one atlas's output, and its sprite ids."""
    src_path = '%s/%s.json' % (SOURCE_DIR, name)
    try:
        with open(os.path.join(project, src_path), 'rb') as f:
            doc = json.loads(f.read().decode('utf-8'))
    except (OSError, ValueError) as e:
        raise PackError('%s: not readable JSON (%s)' % (src_path, e))
    if not isinstance(doc, dict):
        raise PackError('%s: the source atlas must be a JSON object' % src_path)
    padding = option(doc, 'padding', 2, 0, 64, src_path)
    max_side = option(doc, 'max_page_size', 2048, 1, MAX_SIDE, src_path)
    if max_side & (max_side - 1):
        raise PackError('%s: "max_page_size" must be a power of two' % src_path)
    trim = doc.get('trim', True)
    if not isinstance(trim, bool):
        raise PackError('%s: "trim" must be true or false' % src_path)
    rel_root, root = source_root(project, name, doc)
    if not os.path.isdir(root):
        raise PackError('%s: its source folder %s/ does not exist' % (src_path, rel_root))
    images, origins = [], {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not os.path.islink(os.path.join(folder, d)))
        sub = os.path.relpath(folder, root).replace(os.sep, '/')
        prefix = '' if sub == '.' else sub + '/'
        if 'metadata.json' in files:
            meta_path = '%s/%smetadata.json' % (rel_root, prefix)
            try:
                with open(os.path.join(folder, 'metadata.json'), 'rb') as f:
                    meta = json.loads(f.read().decode('utf-8'))
            except (OSError, ValueError) as e:
                raise PackError('%s: not readable JSON (%s)' % (meta_path, e))
            if not isinstance(meta, dict):
                raise PackError('%s: must be an object of image name -> {"origin": [x, y]}' % meta_path)
            for stem, entry in meta.items():
                o = entry.get('origin') if isinstance(entry, dict) else None
                if not (isinstance(o, list) and len(o) == 2 and
                        all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in o)):
                    raise PackError('%s: "%s" needs "origin": [x, y] (pixels of the untrimmed image)' %
                                    (meta_path, stem))
                origins[prefix + stem] = o
        for file in sorted(files):
            full = os.path.join(folder, file)
            if file.endswith('.png') and os.path.isfile(full) and not os.path.islink(full):
                images.append((prefix + file[:-4], full, '%s/%s%s' % (rel_root, prefix, file)))
    if not images:
        raise PackError('%s: no .png images under %s/' % (src_path, rel_root))
    for stem in sorted(set(origins) - {i[0] for i in images}):
        raise PackError('%s: metadata names "%s" but there is no %s.png' % (rel_root, stem, stem))
    sprites = []
    for sprite_id, full, shown in sorted(images):
        try:
            w, h, rgba = read_png(full)
        except (OSError, ValueError) as e:
            raise PackError('%s: %s' % (shown, e))
        box = trim_box(w, h, rgba) if trim else (0, 0, w, h)
        if box[2] > max_side or box[3] > max_side:
            raise PackError('%s: %d x %d does not fit a %d page; raise "max_page_size"' %
                            (shown, box[2], box[3], max_side))
        sprites.append((sprite_id, w, h, rgba, box))
    out = {}
    pages, entries = [], {}
    for page_index, (side, placed) in enumerate(pages_for([s[4][2:] for s in sprites], max_side, padding)):
        # The page is cut to the area used, so a small atlas stays small.
        used_w = max(x + sprites[i][4][2] for i, x, y in placed)
        used_h = max(y + sprites[i][4][3] for i, x, y in placed)
        page = bytearray(used_w * used_h * 4)
        for i, x, y in placed:
            sprite_id, w, h, rgba, (bx, by, bw, bh) = sprites[i]
            for row in range(bh):
                s = ((by + row) * w + bx) * 4
                d = ((y + row) * used_w + x) * 4
                page[d:d + bw * 4] = rgba[s:s + bw * 4]
            entry = {'page': page_index, 'region': [x, y, bw, bh], 'source': [bx, by, w, h]}
            if sprite_id in origins:
                entry['source_origin'] = origins[sprite_id]
            entries[sprite_id] = entry
        file = 'page%d.png' % page_index
        pages.append({'file': file})
        out['%s/%s/%s' % (OUT_DIR, name, file)] = encode_png(used_w, used_h, page)
    atlas = {'atlas': name, 'pages': pages, 'sprites': entries}
    out['%s/%s/atlas.json' % (OUT_DIR, name)] = (json.dumps(atlas, indent=1, sort_keys=True) + '\n').encode('utf-8')
    return out, sorted(entries)


def source_names(project):
    folder = os.path.join(project, SOURCE_DIR)
    if not os.path.isdir(folder):
        return []
    return sorted(f[:-5] for f in os.listdir(folder)
                  if f.endswith('.json') and len(f) > 5 and os.path.isfile(os.path.join(folder, f)))


def generated_names(project):
    folder = os.path.join(project, OUT_DIR)
    if not os.path.isdir(folder):
        return []
    return sorted(d for d in os.listdir(folder) if os.path.isfile(os.path.join(folder, d, 'atlas.json')))


def read_bytes(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except OSError:
        return None


def pack(project, names, check):
    problems, outputs, owners = [], {}, {}
    for name in names:
        try:
            files, ids = build_atlas(project, name)
        except PackError as e:
            problems.append(str(e))
            continue
        for sprite_id in ids:
            if sprite_id in owners:
                problems.append('sprite id "%s" is in atlas "%s" and "%s"; ids are global, rename one image' %
                                (sprite_id, owners[sprite_id], name))
            owners.setdefault(sprite_id, name)
        outputs.update(files)
        # Pages left over from a run that needed more of them.
        folder = os.path.join(project, OUT_DIR, name)
        if os.path.isdir(folder):
            for f in sorted(os.listdir(folder)):
                rel = '%s/%s/%s' % (OUT_DIR, name, f)
                if f.startswith('page') and f.endswith('.png') and rel not in files:
                    outputs[rel] = None
    if problems:
        for p in problems:
            print('atlas_pack.py: %s' % p, file=sys.stderr)
        return 1
    listed = sorted(set(names) | set(generated_names(project)))
    outputs['%s/index.json' % OUT_DIR] = (json.dumps({'atlases': listed}) + '\n').encode('utf-8')
    changed = [rel for rel, data in sorted(outputs.items()) if read_bytes(os.path.join(project, rel)) != data]
    for rel in changed:
        print('%s %s' % ('stale' if check else ('removed' if outputs[rel] is None else 'wrote'), rel))
        if check:
            continue
        full = os.path.join(project, rel)
        if outputs[rel] is None:
            os.remove(full)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        tmp = full + '.tmp'
        with open(tmp, 'wb') as f:
            f.write(outputs[rel])
        os.replace(tmp, full)
    if not changed:
        print('atlases up to date: %s' % ', '.join(names))
    return 1 if check and changed else 0


def info(project, as_json):
    index = read_bytes(os.path.join(project, OUT_DIR, 'index.json'))
    if index is not None:
        try:
            doc = json.loads(index.decode('utf-8'))
        except ValueError:
            print('atlas_pack.py: %s/index.json is corrupt; re-run `tools/atlas_pack.py pack-all`' % OUT_DIR,
                  file=sys.stderr)
            return 1
        atlases = doc.get('atlases') if isinstance(doc, dict) else None
        names = [n for n in atlases if isinstance(n, str)] if isinstance(atlases, list) else []
    else:
        names = generated_names(project)
    rows, status = [], 0
    for name in sorted(set(names)):
        path = '%s/%s/atlas.json' % (OUT_DIR, name)
        try:
            doc = json.loads(read_bytes(os.path.join(project, path)).decode('utf-8'))
            pages = doc['pages']
            sprites = doc['sprites']
            for sprite_id in sorted(sprites):
                s = sprites[sprite_id]
                rows.append({'id': sprite_id, 'atlas': name, 'page': pages[s['page']]['file'], 'region': s['region']})
        except (AttributeError, KeyError, IndexError, TypeError, ValueError):
            print('atlas_pack.py: %s is missing or unreadable; re-run `tools/atlas_pack.py pack-all`' % path,
                  file=sys.stderr)
            status = 1
    if as_json:
        print(json.dumps({'sprites': rows}, sort_keys=True))
    else:
        for r in rows:
            print('%-32s %-16s %-10s %s' % (r['id'], r['atlas'], r['page'], ' '.join(str(v) for v in r['region'])))
    return status


def main(argv):
    p = argparse.ArgumentParser(prog='atlas_pack.py', description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest='command', required=True)
    for command in ('pack-all', 'pack', 'info'):
        s = sub.add_parser(command)
        s.add_argument('--project', default='.', help='the project folder (default: the current folder)')
        if command == 'pack':
            s.add_argument('name', help='the source atlas: assets/sprite_atlases/<name>.json')
        if command == 'info':
            s.add_argument('--json', action='store_true', help='one JSON object with every sprite')
        else:
            s.add_argument('--check', action='store_true', help='write nothing; exit 1 when a file would change')
    o = p.parse_args(argv)
    if not os.path.isfile(os.path.join(o.project, 'project.json')):
        print('atlas_pack.py: %s is not a project folder (no project.json)' % o.project, file=sys.stderr)
        return 2
    if o.command == 'info':
        return info(o.project, o.json)
    if o.command == 'pack':
        if o.name not in source_names(o.project):
            print('atlas_pack.py: no %s/%s.json' % (SOURCE_DIR, o.name), file=sys.stderr)
            return 2
        return pack(o.project, [o.name], o.check)
    names = source_names(o.project)
    if not names:
        print('atlas_pack.py: no source atlases (%s/*.json) in %s' % (SOURCE_DIR, o.project), file=sys.stderr)
        return 1
    return pack(o.project, names, o.check)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
