#!/usr/bin/env python3
"""generated/luau/anim_clip_types.d.luau: the header only, for now. The
animation clip ids will come from the project's glTF files."""
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

SCRIPT = "gen_anim_clips.py"


def main():
    args = cg.parse_args(__doc__)
    root = args.project
    cg.read_project(root)  # a broken project.json fails here as in every generator
    text = cg.header(SCRIPT, ["Animation clip ids of the project's models (none are read yet)."])
    cg.write_if_changed(cg.join(root, "generated", "luau", "anim_clip_types.d.luau"), text)


if __name__ == "__main__":
    cg.run(main)
