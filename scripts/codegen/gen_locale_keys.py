#!/usr/bin/env python3
"""The message keys of the project's catalogues as a Luau type:
generated/luau/locale_types.d.luau declares `type LocaleKey` over every
"<file stem>.<member>" key of locale/*.json."""
import pathlib
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_locale_keys.py"


def catalogue_keys(locale_dir):
    keys = set()
    if not locale_dir.is_dir():
        return []
    # Byte order of the file names, as the engine lists its catalogues.
    files = sorted((p for p in locale_dir.iterdir() if p.name.endswith(".json") and len(p.name) > 5 and p.is_file()),
                   key=lambda p: p.name.encode("utf-8", "surrogateescape"))
    for path in files:
        doc = cg.read_json(path)
        if not isinstance(doc, dict):
            raise cg.CodegenError(f"{path}: a catalogue must be a JSON object")
        stem = path.name[: -len(".json")]
        for member in doc:
            if member == "" or member.startswith("$"):
                continue
            keys.add(f"{stem}.{member}")
    return sorted(keys, key=lambda k: k.encode("utf-8", "surrogateescape"))


def main():
    args = cg.parse_args(__doc__)
    root = pathlib.Path(args.project)
    cg.read_project(root)  # a broken project.json fails here as in every generator
    keys = catalogue_keys(root / "locale")
    text = cg.header(SCRIPT, ["The message keys of locale/*.json (\"<file>.<key>\")."])
    text += f"type LocaleKey = {cg.string_union(keys)}\n"
    cg.write_if_changed(root / "generated" / "luau" / "locale_types.d.luau", text)


if __name__ == "__main__":
    cg.run(main)
