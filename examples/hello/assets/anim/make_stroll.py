#!/usr/bin/env python3
"""Writes stroll.gltf: a walk cycle made for another character than the
walker (taller, other bone names, a two-bone spine), with the bone map that
names its humanoid bones. The walker plays it through retargeting.

The keys are the walker's own walk, spread onto this rig: the spine bend is
split over its two spine bones and the hips bob is scaled to its height.
Run from this folder: python3 make_stroll.py
"""
import base64
import json
import math
import struct

HIPS = 1.0      # the walker's hips are 0.9 m up
WALKER_HIPS = 0.9

src = json.load(open("../models/walker.gltf"))
blob = base64.b64decode(src["buffers"][0]["uri"].split(",", 1)[1])


def read(accessor):
    a = src["accessors"][accessor]
    view = src["bufferViews"][a["bufferView"]]
    width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[a["type"]]
    offset = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    return list(struct.unpack_from("<%df" % (width * a["count"]), blob, offset))


walk = next(a for a in src["animations"] if a["name"] == "walk")
walker_names = [n.get("name") for n in src["nodes"]]
channels = {}
for c in walk["channels"]:
    s = walk["samplers"][c["sampler"]]
    channels[(walker_names[c["target"]["node"]], c["target"]["path"])] = (read(s["input"]), read(s["output"]))

# name, parent, translation
bones = [
    ("Pelvis", None, [0, HIPS, 0]),
    ("Spine_01", "Pelvis", [0, 0.12, 0]),
    ("Spine_02", "Spine_01", [0, 0.12, 0]),
    ("Head", "Spine_02", [0, 0.4, 0]),
    ("Thigh.L", "Pelvis", [0.13, 0, 0]),
    ("Shin.L", "Thigh.L", [0, -0.48, 0]),
    ("Foot.L", "Shin.L", [0, -0.48, 0]),
    ("Thigh.R", "Pelvis", [-0.13, 0, 0]),
    ("Shin.R", "Thigh.R", [0, -0.48, 0]),
    ("Foot.R", "Shin.R", [0, -0.48, 0]),
]
index = {name: i for i, (name, _, _) in enumerate(bones)}
nodes = []
for name, parent, t in bones:
    node = {"name": name, "translation": t}
    children = [index[n] for n, p, _ in bones if p == name]
    if children:
        node["children"] = children
    nodes.append(node)

buffer = bytearray()
views, accessors = [], []


def add(values, kind, minmax=False):
    while len(buffer) % 4:
        buffer.append(0)
    views.append({"buffer": 0, "byteOffset": len(buffer), "byteLength": 4 * len(values)})
    buffer.extend(struct.pack("<%df" % len(values), *values))
    width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
    acc = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(values) // width, "type": kind}
    if minmax:
        acc["min"], acc["max"] = [min(values)], [max(values)]
    accessors.append(acc)
    return len(accessors) - 1


def half_turn(q):
    # the same axis, half the angle
    x, y, z, w = q
    angle = 2 * math.acos(max(-1.0, min(1.0, w)))
    s = math.sqrt(max(0.0, 1 - w * w))
    if s < 1e-9:
        return [0, 0, 0, 1]
    h = angle / 2
    return [x / s * math.sin(h / 2), y / s * math.sin(h / 2), z / s * math.sin(h / 2), math.cos(h / 2)]


samplers, targets = [], []


def channel(bone, path, times, values):
    samplers.append({"input": add(times, "SCALAR", True), "output": add(values, "VEC4" if path == "rotation" else "VEC3"),
                     "interpolation": "LINEAR"})
    targets.append({"sampler": len(samplers) - 1, "target": {"node": index[bone], "path": path}})


for walker_bone, bone in [("thigh_l", "Thigh.L"), ("calf_l", "Shin.L"), ("thigh_r", "Thigh.R"), ("calf_r", "Shin.R")]:
    times, values = channels[(walker_bone, "rotation")]
    channel(bone, "rotation", times, values)
times, values = channels[("spine", "rotation")]
split = []
for k in range(0, len(values), 4):
    split += half_turn(values[k:k + 4])
channel("Spine_01", "rotation", times, split)
channel("Spine_02", "rotation", times, split)
times, values = channels[("hips", "translation")]
channel("Pelvis", "translation", times,
        [v * HIPS / WALKER_HIPS if k % 3 == 1 else v for k, v in enumerate(values)])

# Every bone is a joint, so the feet and head that no key moves are part of
# the skeleton too.
globals_y = []
for name, parent, t in bones:
    base = globals_y[index[parent]] if parent else [0, 0, 0]
    globals_y.append([base[0] + t[0], base[1] + t[1], base[2] + t[2]])
binds = []
for g in globals_y:
    binds += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -g[0], -g[1], -g[2], 1]
inverse_binds = add(binds, "MAT4")

doc = {
    "asset": {"version": "2.0", "generator": "make_stroll.py"},
    "scene": 0,
    "scenes": [{"nodes": [0]}],
    "nodes": nodes,
    "skins": [{"joints": list(range(len(bones))), "inverseBindMatrices": inverse_binds}],
    "animations": [{"name": "walk", "samplers": samplers, "channels": targets}],
    "accessors": accessors,
    "bufferViews": views,
    "buffers": [{"byteLength": len(buffer),
                 "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buffer)).decode()}],
}
json.dump(doc, open("stroll.gltf", "w"), separators=(",", ":"))

profile_nulls = ["LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm",
                 "RightLowerArm", "RightHand"]


def bone_map(names):
    bones_json = dict(names)
    for n in profile_nulls:
        bones_json[n] = None
    return {"profile": "humanoid", "bones": bones_json}


json.dump(bone_map([("Hips", "Pelvis"), ("Spine", "Spine_01"), ("Head", "Head"), ("LeftUpperLeg", "Thigh.L"),
                    ("LeftLowerLeg", "Shin.L"), ("LeftFoot", "Foot.L"), ("RightUpperLeg", "Thigh.R"),
                    ("RightLowerLeg", "Shin.R"), ("RightFoot", "Foot.R")]),
          open("stroll.bonemap.json", "w"), indent=2)
json.dump(bone_map([("Hips", "hips"), ("Spine", "spine"), ("Head", "head"), ("LeftUpperLeg", "thigh_l"),
                    ("LeftLowerLeg", "calf_l"), ("LeftFoot", "foot_l"), ("RightUpperLeg", "thigh_r"),
                    ("RightLowerLeg", "calf_r"), ("RightFoot", "foot_r")]),
          open("../models/walker.bonemap.json", "w"), indent=2)
