#!/usr/bin/env python3
"""The project's sorting layers as a Luau type:
generated/luau/sorting_layer_types.d.luau declares `type SortingLayerName`
over the layer names of project.json (the engine's one "default" layer when
the project declares none)."""
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_sorting_layers.py"


def layer_names(project, path):
    if "sorting_layers" not in project:
        return ["default"]
    layers = project["sorting_layers"]
    if not isinstance(layers, list) or not layers:
        raise cg.CodegenError(f"{path}: sorting_layers must be a non-empty array of layer objects")
    names = []
    for i, entry in enumerate(layers):
        name = entry.get("name") if isinstance(entry, dict) else None
        if not isinstance(name, str):
            raise cg.CodegenError(f"{path}: sorting_layers[{i}] is missing required string field 'name'")
        if name not in names:
            names.append(name)
    return names


def main():
    args = cg.parse_args(__doc__)
    root = args.project
    names = layer_names(cg.read_project(root), cg.join(root, "project.json"))
    text = cg.header(SCRIPT, ["The sorting layers of project.json, in draw order."])
    text += f"type SortingLayerName = {cg.string_union(names)}\n"
    cg.write_if_changed(cg.join(root, "generated", "luau", "sorting_layer_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
