#!/usr/bin/env python3
"""The project's script classes as Luau declarations:
generated/luau/script_types.d.luau holds one `declare class <Class>` per
script class of generated/script_spec.json (written by tavric-script-spec),
its fields typed `any` and its methods taking and giving anything. A class
named like an engine class (a `declare class` of --engine-defs) gets no
block and one warning line."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_script_types.py"
RESERVED = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local",
    "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
}


def usable(name):
    return cg.is_identifier(name) and name not in RESERVED


def declared_class(line):
    """The class a `declare class <Name>` line declares, or None."""
    words = line.split(None, 2)
    if words[:2] != ["declare", "class"] or len(words) < 3:
        return None
    rest = words[2]
    end = 0
    while end < len(rest) and rest[end].isascii() and (rest[end].isalnum() or rest[end] == "_"):
        end += 1
    name = rest[:end]
    return name if cg.is_identifier(name) else None


def engine_classes(path):
    if path is None or not os.path.isfile(path):
        # Without the project's definitions the engine's own fallback stands.
        path = cg.join(cg.ENGINE_ROOT, "schemas", "luau", "engine_defs.d.luau")
    try:
        return {name for name in map(declared_class, cg.read_text(path).splitlines()) if name}
    except OSError as e:
        raise cg.CodegenError(f"{path}: cannot read: {e}")


def warn(text):
    print(f"{SCRIPT}: warning: {text}", file=sys.stderr)


def main():
    args = cg.parse_args(__doc__, optional=("--engine-defs",))
    root = args.project
    cg.read_project(root)  # a broken project.json fails here as in every generator
    spec_path = cg.join(root, "generated", "script_spec.json")
    spec = cg.read_json(spec_path)
    scripts = spec.get("scripts") if isinstance(spec, dict) else None
    if not isinstance(scripts, list):
        raise cg.CodegenError(f"{spec_path}: expected an object with a \"scripts\" array")
    engine = engine_classes(args.engine_defs or None)

    classes = {}  # name -> (fields, methods), in first-seen order; scripts sharing a class add up
    for entry in scripts:
        if not isinstance(entry, dict):
            continue
        name = entry.get("class")
        if not name:
            continue
        where = entry.get("path", "?")
        if not usable(name):
            warn(f"{where}: class '{name}' is not an identifier; no declaration written")
            continue
        if name in engine:
            warn(f"{where}: class '{name}' is named like an engine class; no declaration written")
            continue
        fields, methods = classes.setdefault(name, ([], []))
        for m in entry.get("methods", []):
            method = m.get("name") if isinstance(m, dict) else None
            if usable(method) and method not in methods:
                methods.append(method)
        for f in entry.get("fields", []):
            if usable(f) and f not in fields:
                fields.append(f)

    text = cg.header(SCRIPT, ["The script classes of generated/script_spec.json (fields and methods untyped)."])
    for name, (fields, methods) in classes.items():
        text += f"declare class {name}\n"
        for f in fields:
            if f not in methods:
                text += f"\t{f}: any\n"
        for m in methods:
            text += f"\tfunction {m}(self, ...: any): ...any\n"
        text += "end\n\n"
    cg.write_if_changed(cg.join(root, "generated", "luau", "script_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
