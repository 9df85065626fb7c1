#!/usr/bin/env python3
"""Writes docs/node-reference.md and schemas/scene.json from the engine's own tables.

    python3 tools/gen_node_reference.py [--keys dump.json | --tavric build/tavric]
                                        [--out docs/node-reference.md] [--schema-out schemas/scene.json]

The node types and the scene keys each reads (JSON type, default, summary) are the node key tables of the
scene loader, as `tavric --dump-node-keys` prints them (read from --keys, else by running --tavric); each
type's script members, with their types and whether they are read-only, come from the typed declarations
schemas/luau/engine_defs.d.luau (`make engine-defs` regenerates them from the bindings), with the keys and
members each type inherits named by their type. The script globals are the `declare` lines of the same
file. A test fails when the committed files differ from what this writes.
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
            'environment': {'type': 'object',
                            'description': 'the 3D environment: sky, ambient light, fog, post effects'},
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
