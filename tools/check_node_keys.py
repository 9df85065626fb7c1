#!/usr/bin/env python3
"""Checks that every scene key the node readers read is in the loader's node key tables.

    python3 tools/check_node_keys.py [--keys dump.json | --tavric build/tavric] [--list]

Each reader file below is scanned for the string keys it reads from a JSON object (`find_member(d, "k")`,
`read_*_key(d, "k")`, `.find("k")`, `.contains("k")`, `.value("k", ...)`, `["k"]`, `.at("k")`, and the rows of
its `k...Keys` arrays); each must be a key (or, for a nested key, the last part of one) of the tables of the
types that file reads for, counting the keys those types inherit. A file with a type that has no table
yet is skipped and said so. Exit status 1 names every key missing.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Reader file (or glob) -> the node types whose keys it reads. "3D" is every type whose table chain reaches
# Node3D; "*" every type (a reader shared by all of them).
READERS = {
    'src/loader/node_factory.cpp': ['Node'],
    'src/loader/prefab_expansion.cpp': ['*'],
    'src/loader/nodes2d/node_keys_2d.cpp': ['Node2D', 'Sprite2D', 'AnimatedSprite2D', 'ParallaxLayer', 'Camera2D'],
    'src/loader/nodes2d/sprite_reference.cpp': ['Sprite2D'],
    'src/loader/nodes2d/sprite_frames_reader.cpp': ['AnimatedSprite2D'],
    'src/loader/meshes3d/material_block.cpp': ['Sprite2D'],
    'src/loader/nodes2d/node_keys_shapes_2d.cpp': ['Line2D', 'Polygon2D', 'FadeRegion2D'],
    'src/loader/nodes2d/node_keys_physics_2d.cpp': ['CollisionShape2D', 'StaticBody2D', 'CharacterBody2D',
                                                    'RigidBody2D', 'Area2D'],
    'src/loader/nodes2d/node_keys_particles_2d.cpp': ['Particles2D'],
    'src/loader/nodes2d/node_keys_tilemap.cpp': ['TileMap'],
    'src/loader/node_keys_audio.cpp': ['AudioPlayer', 'AudioPlayer2D', 'InteractiveMusic', 'VideoPlayer2D'],
    'src/loader/ui_roots.cpp': ['UIRoot', 'WorldUI'],
    'src/audio_nodes/audio_player_keys.cpp': ['AudioPlayer2D', 'AudioPlayer3D'],
    'src/loader/nodes3d/*.cpp': ['3D'],
    'src/loader/meshes3d/asset_keys_3d.cpp': ['3D'],
    'src/anim3d/anim_node_keys.cpp': ['3D'],
    'src/scene3d/**/*_keys*.cpp': ['3D'],
    'src/world/terrain3d_keys.cpp': ['3D'],
    'src/scene3d/lighting/decal.cpp': ['Decal'],
    'src/scene3d/lighting/probe_nodes.cpp': ['ProbeGI', 'ReflectionProbe'],
    'src/scene3d/environment/fog_volume.cpp': ['FogVolume'],
    'src/scene3d/materials/sway_block.cpp': ['3D'],
    'src/scene3d/materials/node_material_checks_3d.cpp': ['3D'],
    'src/scene3d/meshes/mesh_block_3d.cpp': ['3D'],
    'src/scene3d/meshes/multimesh_entry_readers.cpp': ['MultiMeshInstance3D'],
    'src/scene3d/scatter/scatter_rule_3d.cpp': ['MultiMeshInstance3D'],
    'src/scene3d/terrain/terrain_layered_material.cpp': ['Terrain3D'],
}

# Literals of those files (by file; "*" for all) that are no node key.
NOT_KEYS = {
    '*': {
        'x', 'y', 'z', 'w', 'r', 'g', 'b', 'a',  # components of a vector or colour object
    },
    'src/loader/nodes2d/node_keys_2d.cpp': {
        'z_index', 'y_sort_enabled',  # old keys: read only to refuse the node with the fix
    },
    'src/scene3d/lighting/decal.cpp': {
        'Decal', 'decal',  # the type and message names its number reader is given
        'cull_mask',  # another engine's key: read only to refuse the node with the fix
    },
    'src/scene3d/meshes/multimesh_entry_readers.cpp': {
        'c',  # a one-member holder the colour reader is handed
    },
    'src/loader/prefab_expansion.cpp': {
        '$extends',  # a prefab or material document's base file, not a key of a node
    },
    'src/audio_nodes/audio_player_keys.cpp': {
        'volume_db',  # another engine's key: read only to refuse the node with the fix
    },
    # Keys of other node kinds, or old names, read on a 3D node only to refuse it with the fix.
    'src/loader/nodes3d/node_keys_3d.cpp': {'sorting_layer', 'order_in_layer', 'canvas_layer', 'opacity', 'z_index'},
    'src/loader/nodes3d/node_keys_particles_3d.cpp': {'above_ui', 'sub_emitters'},
    'src/scene3d/meshes/multimesh_keys_3d.cpp': {'multimesh'},
    'src/world/terrain3d_keys.cpp': {'chunk_cells'},
    'src/loader/nodes3d/grid_map_loading.cpp': {
        'items',  # a key of the mesh library document, not of the node
    },
}

PATTERNS = [
    re.compile(r'\b(?:find_member|string_member|member|read_\w+|json_read_\w+|safe_scene_path|find_unknown_key)'
               r'\(\s*[^,()"]+(?:\([^()]*\))?\s*,\s*"([A-Za-z_$][\w$]*)"'),
    re.compile(r'\.(?:find|contains|value|at|count)\(\s*"([A-Za-z_$][\w$]*)"'),
    re.compile(r'\[\s*"([A-Za-z_$][\w$]*)"\s*\]'),
]
KEY_STRUCT = re.compile(r'struct (\w+) \{\s*const char\* key;')
KEY_ARRAY = re.compile(r'\bk\w*Keys\w*\s*(?:\[\s*\w*\s*\])?\s*=\s*\{(.*?)\n\s*\};', re.S)
ROW_FIRST = re.compile(r'(?:^|[{,])\s*\{\s*"([A-Za-z_$][\w$]*)"')
FLAT = re.compile(r'"([A-Za-z_$][\w$]*)"')


def literal_keys(text):
    text = re.sub(r'//[^\n]*', '', text)
    keys = set()
    for p in PATTERNS:
        keys.update(p.findall(text))
    for body in KEY_ARRAY.findall(text):
        rows = ROW_FIRST.findall(body)
        keys.update(rows if rows else FLAT.findall(body))
    # Rows of a struct whose first field is the key.
    for name in KEY_STRUCT.findall(text):
        for body in re.findall(r'\b%s \w+\[\s*\w*\s*\] = \{(.*?)\n\s*\};' % name, text, re.S):
            keys.update(ROW_FIRST.findall(body))
    return keys


def read_dump(args):
    if args.keys:
        with open(args.keys) as f:
            return json.load(f)
    return json.loads(subprocess.run([args.tavric, '--dump-node-keys'], check=True, capture_output=True,
                                     text=True).stdout)


def chain_of(tables, t):
    out, seen = [], set()
    while t in tables and t not in seen:
        seen.add(t)
        out.append(t)
        t = tables[t]['base']
    return out


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--keys')
    p.add_argument('--tavric', default=os.path.join(ROOT, 'build', 'tavric'))
    p.add_argument('--root', default=ROOT, help='the source tree to scan')
    p.add_argument('--list', action='store_true', help='print each file\'s keys')
    o = p.parse_args(argv)
    tables = {t['type']: t for t in read_dump(o)['tables']}
    three_d = [t for t in tables if 'Node3D' in chain_of(tables, t)]
    missing, scanned = [], 0
    for pattern, types in READERS.items():
        files = sorted(glob.glob(os.path.join(o.root, pattern), recursive=True))
        if not files:
            missing.append('%s: no such reader file (update READERS)' % pattern)
        wanted = list(tables) if types == ['*'] else three_d if types == ['3D'] else types
        present = [t for t in wanted if t in tables]
        for path in files:
            rel = os.path.relpath(path, o.root)
            absent = [t for t in wanted if t not in tables]
            if not present or (types not in (['*'], ['3D']) and absent):
                print('skipped %s: no table yet for %s' % (rel, ', '.join(absent or types)))
                continue
            known = set()
            for t in present:
                for c in chain_of(tables, t):
                    for k in tables[c]['keys']:
                        known.update(re.split(r'[.]', k['key'].replace('[]', '')))
            with open(path) as f:
                found = literal_keys(f.read())
            ignored = NOT_KEYS['*'] | NOT_KEYS.get(rel, set())
            scanned += 1
            if o.list:
                print('%s: %s' % (rel, ' '.join(sorted(found))))
            for k in sorted(found - ignored - known):
                missing.append('%s reads "%s", which no table of %s holds' % (rel, k, ', '.join(types)))
    for m in missing:
        print(m)
    print('%d reader files scanned, %d keys missing' % (scanned, len(missing)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
