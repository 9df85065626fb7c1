#!/usr/bin/env python3
"""The tweenable property names as Luau types: generated/tween_types.d.luau,
from the engine's property registry that --validate writes to
generated/tween_properties.json. Declares `TweenTarget`, `TweenProperty`
(every property path), `<Target>TweenProperty` per target and `TweenEase`."""
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_tween_types.py"


def by_bytes(names):
    return sorted(set(names), key=lambda n: n.encode("utf-8"))


def main():
    args = cg.parse_args(__doc__)
    root = args.project
    cg.read_project(root)  # a broken project.json fails here as in every generator
    path = cg.join(root, "generated", "tween_properties.json")
    registry = cg.read_json(path)
    targets = registry.get("targets") if isinstance(registry, dict) else None
    if not isinstance(targets, dict):
        raise cg.CodegenError(f"{path}: expected an object with a \"targets\" object")
    ease = registry.get("ease", [])
    if not isinstance(ease, list):
        raise cg.CodegenError(f"{path}: \"ease\" must be an array of names")

    per_target = {}
    for target, entry in targets.items():
        props = entry.get("properties") if isinstance(entry, dict) else None
        if not isinstance(props, dict):
            raise cg.CodegenError(f"{path}: targets.{target} needs a \"properties\" object")
        per_target[target] = by_bytes(props)

    text = cg.header(SCRIPT, ["The property paths a tween may drive, from generated/tween_properties.json."])
    text += f"type TweenTarget = {cg.string_union(by_bytes(per_target))}\n"
    text += f"type TweenProperty = {cg.string_union(by_bytes(p for ps in per_target.values() for p in ps))}\n"
    text += f"type TweenEase = {cg.string_union([e for e in ease if isinstance(e, str)])}\n"
    for target in by_bytes(per_target):
        if cg.is_identifier(target):
            text += f"type {target}TweenProperty = {cg.string_union(per_target[target])}\n"
    cg.write_if_changed(cg.join(root, "generated", "tween_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
