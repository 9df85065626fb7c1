#!/usr/bin/env python3
"""Keeps domain code free of node and app code: a script of the layer
"domain" (a `--@layer domain` line) may require only modules under
scripts/domain/. Reads the script spec that tavric-script-spec writes.

check_layering.py --spec <file> [--json]
Exit 0 without an error, 1 with one, 2 when the spec cannot be read. With
--json the last line is {"diagnostics": [...]}; without it each finding is
one "path:line: message" line."""
import json
import sys

sys.dont_write_bytecode = True  # nothing written into the engine's checkout
import codegen_common as cg  # noqa: E402

FIX = "move the shared code into scripts/domain/, or pass what it needs in as arguments"


def layer_of(module, layers):
    if "/" in module:
        return module.split("/", 1)[0]
    return layers.get(f"scripts/{module}.luau") or "unlayered"


def check(spec):
    scripts = [s for s in spec.get("scripts", []) if isinstance(s, dict)]
    layers = {s.get("path"): s.get("layer") for s in scripts}
    out = []
    for s in scripts:
        if s.get("layer") != "domain":
            continue
        for r in s.get("requires", []):
            module = r.get("module") if isinstance(r, dict) else None
            if not isinstance(module, str) or module.startswith("domain/"):
                continue
            out.append({
                "code": "layer.upward_require",
                "severity": "error",
                "path": s.get("path", ""),
                "line": r.get("line", 0),
                "message": f"domain script requires \"{module}\" (the {layer_of(module, layers)} layer): "
                           "the domain layer may require only domain modules",
                "fix": FIX,
            })
    return out


def main():
    args = cg.parse_args(__doc__, required=("--spec",), flags=("--json",))
    try:
        with open(args.spec, encoding="utf-8") as f:
            spec = json.load(f)
        if not isinstance(spec, dict) or not isinstance(spec.get("scripts", []), list):
            raise ValueError("expected an object with a \"scripts\" array")
    except (OSError, ValueError) as e:
        print(f"check_layering.py: cannot read the script spec {args.spec}: {e}", file=sys.stderr)
        return 2
    found = check(spec)
    if args.json:
        print(json.dumps({"diagnostics": found}, ensure_ascii=False, sort_keys=True, separators=(",", ":")))
    else:
        for d in found:
            print(f"{d['path']}:{d['line']}: {d['message']}")
    return 1 if any(d["severity"] == "error" for d in found) else 0


if __name__ == "__main__":
    sys.exit(main())
