#!/usr/bin/env python3
"""The message keys of the project's catalogues as a Luau type:
generated/luau/locale_types.d.luau declares `type LocaleKey` over every
"<file stem>.<member>" key of locale/*.json."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_locale_keys.py"


def catalogue_keys(locale_dir):
    keys = set()
    if not os.path.isdir(locale_dir):
        return []
    # Byte order of the file names, as the engine lists its catalogues.
    names = sorted((n for n in os.listdir(locale_dir)
                    if n.endswith(".json") and len(n) > 5 and os.path.isfile(cg.join(locale_dir, n))),
                   key=lambda n: n.encode("utf-8", "surrogateescape"))
    for name in names:
        path = cg.join(locale_dir, name)
        doc = cg.read_json(path)
        if not isinstance(doc, dict):
            raise cg.CodegenError(f"{path}: a catalogue must be a JSON object")
        stem = name[: -len(".json")]
        for member in doc:
            if member == "" or member.startswith("$"):
                continue
            keys.add(f"{stem}.{member}")
    return sorted(keys, key=lambda k: k.encode("utf-8", "surrogateescape"))


def main():
    args = cg.parse_args(__doc__)
    root = args.project
    cg.read_project(root)  # a broken project.json fails here as in every generator
    keys = catalogue_keys(cg.join(root, "locale"))
    text = cg.header(SCRIPT, ["The message keys of locale/*.json (\"<file>.<key>\")."])
    text += f"type LocaleKey = {cg.string_union(keys)}\n"
    cg.write_if_changed(cg.join(root, "generated", "luau", "locale_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
