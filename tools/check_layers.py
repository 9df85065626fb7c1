#!/usr/bin/env python3
"""Refuses an #include that points upward in the layer order.

The order is read from TAVRIC_LAYERS in the root CMakeLists.txt, so it is
written down once. A file in src/<a>/ may include "<b>/..." only when b stands
at or before a in that order.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
cmake = (root / "CMakeLists.txt").read_text()
m = re.search(r"set\(TAVRIC_LAYERS(.*?)\)", cmake, re.S)
layers = m.group(1).split()
rank = {name: i for i, name in enumerate(layers)}
include = re.compile(r'^\s*#\s*include\s*"([^/"]+)/')

bad = []
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in {".h", ".hpp", ".cpp", ".inc"}:
        continue
    layer = path.relative_to(root / "src").parts[0]
    if layer not in rank:
        bad.append(f"{path.relative_to(root)}: folder '{layer}' is not in TAVRIC_LAYERS")
        continue
    for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        im = include.match(line)
        if not im:
            continue
        target = im.group(1)
        if target in rank and rank[target] > rank[layer]:
            bad.append(f"{path.relative_to(root)}:{n}: '{layer}' includes '{target}', which stands above it")

if bad:
    print("layer check failed:")
    print("\n".join(bad))
    sys.exit(1)
print(f"layer check: {len(layers)} layers, no upward include")
