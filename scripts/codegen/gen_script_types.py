#!/usr/bin/env python3
"""The project's script classes as Luau declarations:
generated/luau/script_types.d.luau holds one `declare class <Class>` per
script class of generated/script_spec.json (written by tavric-script-spec),
its fields typed `any` and its methods taking and giving anything. A class
named like an engine class (a `declare class` of --engine-defs) gets no
block and one warning line."""
import pathlib
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_script_types.py"
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
RESERVED = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local",
    "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
}
ENGINE_CLASS = re.compile(r"^\s*declare\s+class\s+([A-Za-z_][A-Za-z0-9_]*)", re.M)


def usable(name):
    return isinstance(name, str) and IDENTIFIER.match(name) and name not in RESERVED


def engine_classes(path):
    if path is None or not path.is_file():
        # Without the project's definitions the engine's own fallback stands.
        path = cg.ENGINE_ROOT / "schemas" / "luau" / "engine_defs.d.luau"
    try:
        return set(ENGINE_CLASS.findall(path.read_text(encoding="utf-8", errors="replace")))
    except OSError as e:
        raise cg.CodegenError(f"{path}: cannot read: {e}")


def warn(text):
    print(f"{SCRIPT}: warning: {text}", file=sys.stderr)


def main():
    args = cg.parse_args(__doc__, lambda p: p.add_argument("--engine-defs", help="the engine's class declarations"))
    root = pathlib.Path(args.project)
    cg.read_project(root)  # a broken project.json fails here as in every generator
    spec_path = root / "generated" / "script_spec.json"
    spec = cg.read_json(spec_path)
    scripts = spec.get("scripts") if isinstance(spec, dict) else None
    if not isinstance(scripts, list):
        raise cg.CodegenError(f"{spec_path}: expected an object with a \"scripts\" array")
    engine = engine_classes(pathlib.Path(args.engine_defs) if args.engine_defs else None)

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
    cg.write_if_changed(root / "generated" / "luau" / "script_types.d.luau", text)


if __name__ == "__main__":
    cg.run(main)
