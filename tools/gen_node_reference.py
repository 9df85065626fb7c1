#!/usr/bin/env python3
"""Writes docs/node-reference.md and schemas/scene.json from the engine's own tables.

    python3 tools/gen_node_reference.py [--keys dump.json | --tavric build/tavric]
                                        [--out docs/node-reference.md] [--schema-out schemas/scene.json]

The node types and the scene keys each reads (JSON type, default, summary) are the node key tables of the
scene loader, as `tavric --dump-node-keys` prints them (read from --keys, else by running --tavric); each
type's script members, with their types and whether they are read-only, come from the typed declarations
schemas/luau/engine_defs.d.luau (`make engine-defs` regenerates them from the bindings), with the keys and
members each type inherits named by their type. The script globals are the `declare` lines of the same
file. The scene's "environment" block is described below by hand, with the keys its readers take (a test
compares them with the lists the readers' unknown-key findings give). A test fails when the committed files
differ from what this writes.
"""
import argparse
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_classes(defs_text):
    """{name: (base, [member lines])} of every `declare class`, and the other top-level declarations."""
    classes, globals_, current, table = {}, [], None, None
    for line in defs_text.splitlines():
        if table is not None:
            if line.startswith('}'):
                globals_.append((table[0], table[1]))
                table = None
            elif line.strip() and line.startswith('\t') and not line.startswith('\t\t'):
                table[1].append(line.strip().rstrip(','))
            continue
        t = re.match(r'^declare (\w+)\s*:\s*\{\s*$', line)
        if t:
            table = (t.group(1), [])
            continue
        m = re.match(r'^declare class (\w+)(?: extends (\w+))?\s*$', line)
        if m:
            current = m.group(1)
            classes[current] = (m.group(2) or '', [])
            continue
        if current is not None:
            if line.strip() == 'end':
                current = None
            elif line.strip():
                classes[current][1].append(line.strip())
            continue
        g = re.match(r'^declare (\w+)\s*:\s*(.+)$', line)
        if g:
            globals_.append((g.group(1), g.group(2).strip()))
    globals_.sort(key=lambda g: g[0])
    return classes, globals_


def member_row(line):
    read_only = line.startswith('read ')
    text = line[5:] if read_only else line
    if text.startswith('function '):
        m = re.match(r'function (\w+)\((.*)$', text)
        name = m.group(1) if m else text
        return name, 'method', '`' + text[len('function '):] + '`'
    name, _, kind = text.partition(':')
    return name.strip(), 'read-only' if read_only else 'read / write', '`' + kind.strip() + '`'


def read_dump(args):
    if args.keys:
        with open(args.keys) as f:
            return json.load(f)
    out = subprocess.run([args.tavric, '--dump-node-keys'], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def key_chain(tables, t):
    """The tables of `t` and of its bases, nearest first."""
    chain, seen = [], set()
    while t in tables and t not in seen:
        seen.add(t)
        chain.append(tables[t])
        t = tables[t]['base']
    return chain


def key_property(k):
    kinds = k['json_type'].split('|')
    p = {'type': kinds[0] if len(kinds) == 1 else kinds}
    if k['default']:
        p['default'] = json.loads(k['default'])
    p['description'] = k['summary']
    return p


def add_key(schema, k):
    """Puts one key into an object schema: "a.b" is b inside the object a, "a.*.b" b inside each value of
    a, "a[].b" b inside each element of the array a."""
    cursor = schema
    steps = k['key'].split('.')
    for i, step in enumerate(steps):
        if step == '*':
            if i == len(steps) - 1:  # "a.*": each value of a itself
                merged = key_property(k)
                merged.update(cursor.get('additionalProperties', {}))
                cursor['additionalProperties'] = merged
                return
            cursor = cursor.setdefault('additionalProperties', {'type': 'object'})
            continue
        is_array = step.endswith('[]')
        name = step[:-2] if is_array else step
        props = cursor.setdefault('properties', {})
        if i == len(steps) - 1:
            merged = key_property(k)
            merged.update(props.get(name, {}))
            props[name] = merged
        else:
            here = props.setdefault(name, {})
            cursor = here.setdefault('items', {'type': 'object'}) if is_array else here


def _num(desc, lo=None, hi=None):
    s = {'type': 'number', 'description': desc}
    if lo is not None:
        s['minimum'] = lo
    if hi is not None:
        s['maximum'] = hi
    return s


def _int(desc, lo, hi):
    return {'type': 'integer', 'minimum': lo, 'maximum': hi, 'description': desc}


def _bool(desc):
    return {'type': 'boolean', 'description': desc}


def _colour(desc):
    return {'type': 'array', 'items': {'type': 'number'}, 'minItems': 4, 'maxItems': 4,
            'description': '[r, g, b, a] sRGB: ' + desc}


def _vec(n, desc):
    return {'type': 'array', 'items': {'type': 'number'}, 'minItems': n, 'maxItems': n, 'description': desc}


def _block(desc, props):
    return {'type': 'object', 'additionalProperties': False, 'description': desc, 'properties': props}


# The scene's "environment" block, as its readers take it (the lists their
# unknown-key findings give; a test compares the two).
ENVIRONMENT_SCHEMA = _block('the 3D environment: sky, ambient light, fog, screen-space effects, wind (docs/3d-look.md '
                            'ENVIRONMENT)', {
    'ambient_color': _colour('the ambient light (default [0.3, 0.3, 0.3, 1]); unused when a sky lights the world'),
    'ambient_energy': _num('multiplier of ambient_color (default 1)', 0, 64),
    'background_color': _colour('the colour the 3D pass clears to when no sky is drawn'),
    'fog': _block('distance fog (the whole block off: no fog)', {
        'enabled': _bool('false = declared but off until a script turns it on (default true)'),
        'mode': {'enum': ['depth', 'exponential'],
                 'description': 'how the fog grows with distance (default "exponential")'},
        'color': _colour('the fog colour'),
        'density': _num('exponential: per metre; depth: the maximum amount (default 0.01)', 0, 16),
        'depth_begin': _num('metres: where depth fog starts', 0),
        'depth_end': _num("metres: where depth fog is full (0 = the camera's far plane)", 0),
        'curve': _num("depth fog's easing exponent, (0, 16]", 0.0001, 16),
        'height': _num('world y (metres) of the height fog'),
        'height_density': _num('0 = no height fog; negative inverts', -16, 16),
        'sky_affect': _num('how much of the fog colour a drawn sky takes (default 1)', 0, 1),
    }),
    'wind': _block('the wind that sways foliage and drifts clouds', {
        'direction': _vec(2, '[x, z] the wind blows toward, not [0, 0] (default [1, 0])'),
        'strength': _num('0 = still air (default), 1 = storm', 0, 1),
        'gust': _block('a swell of the strength', {
            'amplitude': _num('the fraction of strength the swell adds and removes', 0, 1),
            'frequency': _num('swells per second (default 0.2)', 0, 16),
        }),
    }),
    'wetness': _num('0 = dry (default), 1 = soaked (materials opt in with wet_response)', 0, 1),
    'sky': _block('the sky drawn behind the world, which also lights it; "type" picks the keys it takes', {
        'type': {'enum': ['panorama', 'procedural', 'atmosphere'], 'description': 'required: which sky'},
        'energy': _num("multiplier of the sky's brightness (default 1)", 0, 64),
        'rotation': _vec(3, 'panorama / procedural: [x, y, z] degrees, Euler YXZ'),
        'path': {'type': 'string', 'description': 'panorama: the project-relative .hdr file'},
        'sky_top_color': _colour('procedural: the colour at the zenith'),
        'sky_horizon_color': _colour("procedural: the sky's colour at the horizon"),
        'sky_curve': _num('procedural, (0, 1]: how fast sky_top_color fades into sky_horizon_color', 0, 1),
        'ground_bottom_color': _colour('procedural: the colour straight down'),
        'ground_horizon_color': _colour("procedural: the ground's colour at the horizon"),
        'ground_curve': _num('procedural, (0, 1]: how fast ground_bottom_color fades into ground_horizon_color',
                             0, 1),
        'sun_angle_max': _num("procedural, (0, 180] degrees: where the sun's glow ends", 0, 180),
        'sun_curve': _num("procedural, (0, 1]: the sun glow's falloff", 0, 1),
        'planet_radius': _num('atmosphere: km, the ground\'s radius (the Earth: 6360)', 1, 100000),
        'atmosphere_height': _num('atmosphere: km above the ground (the Earth: 100)', 1, 1000),
        'rayleigh_scattering': _vec(3, "atmosphere: the air's scattering per km, [r, g, b] in [0, 10]"),
        'rayleigh_scale_height': _num("atmosphere: km, the air's density falls by 1/e per this height", 0.01, 100),
        'mie_scattering': _num("atmosphere: the haze's scattering per km", 0, 10),
        'mie_absorption': _num("atmosphere: the haze's absorption per km", 0, 10),
        'mie_scale_height': _num("atmosphere: km, the haze's density falls by 1/e per this height", 0.01, 100),
        'mie_eccentricity': _num("atmosphere: the haze's forward scattering g", -0.999, 0.999),
        'ozone_absorption': _vec(3, "atmosphere: the ozone layer's absorption per km, [r, g, b] in [0, 10]"),
        'ground_color': _colour("atmosphere: the ground's albedo, rgb in [0, 1]"),
        'sun_disk_scale': _num("atmosphere: x the Sun's angular diameter (0 = no disk)", 0, 100),
        'sun_transmittance': _bool("atmosphere: true filters the sun's light through the atmosphere"),
        'aerial_perspective_distance_scale': _num('atmosphere: the haze toward the world is computed for the '
                                                  'distance x this (1 = physical, 0 = none)', 0, 1000),
        'cloud_layer': _block('atmosphere: one layer of clouds', {
            'texture': {'type': 'string', 'description': 'a .png cloud map; absent: a procedural layer'},
            'coverage': _num('the share of the sky the clouds cover', 0, 1),
            'density': _num('per km: the extinction of a full cloud', 0, 100),
            'thickness': _num("km: the slab's depth", 0.01, 10),
            'altitude': _num("km above the ground: the slab's middle", 0.1, 30),
            'frequency': _num("procedural layer: per km, the largest features", 0.001, 10),
            'fractal_octaves': _int('procedural layer: octaves of the noise', 1, 10),
            'fractal_gain': _num("procedural layer: each finer octave's amplitude x this", 0, 1),
            'rotation': _num('degrees about +Y', -360, 360),
            'tint': _colour("the cloud's albedo, rgb in [0, 1]"),
            'opacity': _num("x the clouds' alpha", 0, 1),
            'wind_speed': _num("procedural layer: m/s along environment.wind x its strength", 0, 200),
            'steps': _int('coverage samples toward the sun for self-shadowing (0 = none)', 0, 16),
            'cast_shadows': _bool("the clouds shadow the sun's light on the world"),
            'shadow_multiplier': _num('x the share of the sun the clouds block', 0, 1),
            'shadow_tint': _colour('what the blocked sunlight keeps, rgb in [0, 1]'),
            'shadow_size': _num('metres: the side of the square around the camera the cloud shadows cover',
                                100, 100000),
        }),
    }),
    'background_mode': {'enum': ['sky', 'color'], 'description': 'what is drawn behind the world (default: the sky '
                                                                 'when one is declared, else background_color)'},
    'ambient_source': {'enum': ['sky', 'color'], 'description': 'what lights the world (default: the sky when one '
                                                                'is declared, else ambient_color)'},
    'background_blurriness': _num('0 = the sharp sky (default), 1 = as blurred as a roughness-1 reflection', 0, 1),
    'ssao': _block('screen-space ambient occlusion (on once declared)', {
        'enabled': _bool('false = declared but off'),
        'radius': _num('metres the occlusion looks for occluders in (default 1)', 0.01, 16),
        'intensity': _num('default 1', 0, 16),
        'power': _num('the contrast exponent (default 2.2)', 0.1, 8),
        'sharpness': _num('how much depth edges stop the denoise (default 0.98)', 0, 1),
        'light_affect': _num('how much the AO also darkens the direct light (default 0)', 0, 1),
        'ao_channel_affect': _num('with a material ao_texture: 0 = the darker of the two, 1 = their product', 0, 1),
    }),
    'contact_shadow': _block("the sun's screen-space contact shadow (on once declared)", {
        'enabled': _bool('false = declared but off'),
        'length': _num('metres each pixel looks toward the sun (default 0.3)', 0.01, 8),
        'thickness': _num('metres a surface in the depth is taken to be (default 0.2)', 0.01, 8),
    }),
    'volumetric_fog': _block('fog lit by the sun and the lamps (on once declared)', {
        'enabled': _bool('false = declared but off'),
        'density': _num('extinction per metre (default 0.05)', 0, 16),
        'albedo': _colour('the colour the fog scatters light with'),
        'emission': _colour('light the fog gives off by itself'),
        'emission_energy': _num("the emission's multiplier (default 1)", 0, 1024),
        'anisotropy': _num('> 0 scatters forward, < 0 back (default 0.2)', -0.9, 0.9),
        'length': _num('metres the fog volume reaches from the camera (default 64)', 0.01, 10000),
        'detail_spread': _num('> 1 puts more detail near the camera (default 2)', 0.1, 16),
        'ambient_inject': _num('how much of the ambient light the fog scatters (default 0)', 0, 16),
        'sky_affect': _num('how much of the fog a drawn sky takes (default 1)', 0, 1),
        'temporal_reprojection_enabled': _bool("true (default) blends each froxel with last frame's"),
        'temporal_reprojection_amount': _num("last frame's share (default 0.9)", 0.5, 0.99),
    }),
    'ssr': _block('screen-space reflections, "pbr" shading only (on once declared)', {
        'enabled': _bool('false = declared but off'),
        'max_steps': _int('iterations per ray (default 64)', 8, 512),
        'fade_in': _num('how short rays fade in (default 0.15)', 0, 16),
        'fade_out': _num('how long rays fade out (default 2)', 0, 16),
        'depth_tolerance': _num('metres a surface in the depth is taken to be (default 0.5)', 0.01, 128),
    }),
})


def generate_schema(dump):
    tables = {t['type']: t for t in dump['tables']}
    node = {'type': 'object'}
    for k in tables.get('Node', {'keys': []})['keys']:
        add_key(node, k)
    props = node.setdefault('properties', {})
    props['type'] = {'type': 'string', 'enum': dump['factory_types'], 'description': props.get('type', {}).get(
        'description', 'the node type')}
    children = props.setdefault('children', {})
    # An object of children is a patch: its values are partial nodes, or anything for a removal ("-name").
    children['items'] = {'$ref': '#/definitions/node'}
    node['additionalProperties'] = True
    by_type = []
    for t in dump['factory_types']:
        if t == 'Node' or t not in tables:
            continue
        keys = {'type': 'object'}
        for table in key_chain(tables, t):
            if table['type'] == 'Node':
                continue
            for k in table['keys']:
                add_key(keys, k)
        if 'properties' in keys:
            by_type.append({'if': {'properties': {'type': {'const': t}}, 'required': ['type']}, 'then': keys})
    if by_type:
        node['allOf'] = by_type
    schema = {
        '$schema': 'https://json-schema.org/draft/2020-12/schema',
        '$id': 'scene.json',
        'title': 'Tavric scene file (scenes/*.json)',
        'description': 'A scene: its node tree under "nodes" and the scene-wide blocks beside it (environment, '
                       'world, ...). Each node has a "type" (one of the enum below), a "name", optional "children" '
                       'and "script", a prefab ("$instance": another scene file), and the keys of its type. '
                       'Written by tools/gen_node_reference.py from the loader\'s node key tables.',
        'type': 'object',
        'required': ['nodes'],
        'properties': {
            '$schema': {},
            'nodes': {'type': 'array', 'items': {'$ref': '#/definitions/node'}},
            'environment': ENVIRONMENT_SCHEMA,
            'world': {'type': 'string', 'description': 'the open-world manifest (worlds/<name>.world.json): cells and '
                                                       'terrain regions streamed around the focus (docs/open-world.md)'},
        },
        'definitions': {'node': node},
    }
    return json.dumps(schema, indent=2, ensure_ascii=False) + '\n'


def cell(text):
    return text.replace('|', '\\|')


def key_lines(tables, t):
    if t not in tables:
        return []
    chain = key_chain(tables, t)
    out = []
    own = chain[0]['keys']
    bases = [c['type'] for c in chain[1:]]
    if own:
        out.append('Scene keys:')
        out.append('')
        out.append('| key | type | default | summary |')
        out.append('|---|---|---|---|')
        for k in own:
            out.append('| `%s` | %s | %s | %s |' % (k['key'], cell(k['json_type']),
                                                    '`%s`' % cell(k['default']) if k['default'] else '-',
                                                    cell(k['summary'])))
        out.append('')
    if bases:
        out.append('%s the scene keys of %s.' % ('Also takes' if own else 'Takes',
                                                 ', '.join('[%s](#%s)' % (b, b.lower()) for b in bases)))
        out.append('')
    return out


def generate(dump):
    tables = {t['type']: t for t in dump['tables']}
    types = dump['factory_types']
    with open(os.path.join(ROOT, 'schemas', 'luau', 'engine_defs.d.luau')) as f:
        classes, globals_ = read_classes(f.read())
    out = ['# Node types and script globals', '',
           'Generated by `python3 tools/gen_node_reference.py` from the scene loader\'s node key tables',
           '(`tavric --dump-node-keys`: the node types it builds and the scene-file keys each reads) and',
           '`schemas/luau/engine_defs.d.luau` (the members scripts see); do not edit by hand. schemas/scene.json',
           'holds the same keys. A key `a.b` is `b` inside the object `a`, `a.*.b` is `b` inside each value of',
           '`a`, `a[].b` is `b` inside each element of the array `a`; a default `-` means the key is required',
           'or has no value in force when absent (the summary says which). A node\'s scene-file keys carry the',
           'same names as its members where both exist (`position`, `visible`, `energy`, ...).', '',
           '## Node types', '']
    for t in sorted(types):
        out.append('- [%s](#%s)' % (t, t.lower()))
    out.append('')
    for t in sorted(types):
        out.append('### %s' % t)
        out.append('')
        chain, c = [], t
        while c in classes and classes[c][0]:
            chain.append(classes[c][0])
            c = classes[c][0]
        if t not in classes:
            out.extend(key_lines(tables, t))
            out.append('No script members of its own: a script sees the members of Node3D or Node.' if t.endswith('3D') or t in (
                'FogVolume', 'ProbeGI', 'ReflectionProbe', 'Decal', 'GridMap') else
                'No script members of its own: a script sees the members of Node.')
            out.append('')
            continue
        if chain:
            out.append('Inherits ' + ' > '.join(chain) + '.')
            out.append('')
        out.extend(key_lines(tables, t))
        rows = [member_row(m) for m in classes[t][1]]
        if not rows:
            out.append('No members beyond those it inherits.')
            out.append('')
            continue
        out.append('Script members:')
        out.append('')
        out.append('| member | access | type |')
        out.append('|---|---|---|')
        for name, access, kind in rows:
            out.append('| `%s` | %s | %s |' % (name, access, kind.replace('|', '\\|')))
        out.append('')
    out.append('## Script globals')
    out.append('')
    out.append('`Input`, `Save`, `Tween` and `L10n` are typed per project from its own tables (its input actions,')
    out.append('save sections, tween properties and locale keys): `--validate` writes them into')
    out.append('`<project>/generated/` (`luau/input_types.d.luau`, `save_types.d.luau`, `tween_types.d.luau`,')
    out.append('`luau/locale_types.d.luau`). The engine\'s other globals:')
    out.append('')
    for name, kind in globals_:
        if isinstance(kind, list):
            out.append('### %s' % name)
            out.append('')
            out.append('```lua')
            out.extend(kind)
            out.append('```')
        else:
            out.append('- `%s: %s`' % (name, kind))
        out.append('')
    return '\n'.join(out)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--keys', help='the output of tavric --dump-node-keys (else --tavric is run)')
    p.add_argument('--tavric', default=os.path.join(ROOT, 'build', 'tavric'))
    p.add_argument('--out', default=os.path.join(ROOT, 'docs', 'node-reference.md'))
    p.add_argument('--schema-out', default=os.path.join(ROOT, 'schemas', 'scene.json'))
    o = p.parse_args(argv)
    dump = read_dump(o)
    with open(o.out, 'w') as f:
        f.write(generate(dump))
    with open(o.schema_out, 'w') as f:
        f.write(generate_schema(dump))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
