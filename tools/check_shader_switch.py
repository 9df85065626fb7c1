#!/usr/bin/env python3
"""Fails on a compiled shader whose branch or loop bound reads uniform-block
values alone.

lavapipe inlines uniform-block values that steer a branch or a loop into the
shader and keeps one compiled copy per distinct set of values it was bound
with; a per-frame block (camera, fog, time) then adds a copy every frame and
memory grows without bound. Tying the value to the invocation (an added term
that is always 0 but reads gl_FragCoord, gl_GlobalInvocationID, ...: the
`*_switch` helpers) keeps it a run-time value.

The check follows every value of each SPIR-V module (as the build wrote it,
optimised and inlined) back to what it reads: a branch condition or switch
selector that depends on a uniform or push-constant block and on nothing the
invocation supplies (inputs, built-ins, textures, storage buffers) fails.
Values merged from several paths carry what every path reads, so a value
picked from block rows alone counts as block-only.

usage: check_shader_switch.py [--known LIST] [--write-known LIST] FILE_OR_DIR...
  (directories: every *.spv). A branch listed in LIST (lines as the check
  prints them) passes.
"""
import os
import re
import shutil
import subprocess
import sys

BLOCK = 1      # reads a uniform or push-constant block
INVOCATION = 2  # reads something per invocation

TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\S+')


def disassemble(path):
    out = subprocess.run(["spirv-dis", "--raw-id", "--no-header", "--no-color", path],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        tokens = TOKEN.findall(line)
        result = None
        if len(tokens) >= 3 and tokens[1] == "=":
            result = tokens[0]
            tokens = tokens[2:]
        rows.append((result, tokens[0], tokens[1:]))
    return rows


def ids(operands):
    return [t for t in operands if t.startswith("%")]


def check(path):
    rows = disassemble(path)
    storage = {}      # variable -> storage class
    root = {}         # pointer -> variable it points into
    chain_consts = {}  # pointer -> every index is a constant
    constants = set()
    names = {}        # variable -> "set S binding B"
    decorations = {}
    for result, op, args in rows:
        if op == "OpDecorate" and len(args) >= 3 and args[1] in ("DescriptorSet", "Binding"):
            decorations.setdefault(args[0], {})[args[1]] = args[2]
        if op.startswith("OpConstant") or op.startswith("OpSpecConstant") or op == "OpUndef":
            constants.add(result)
        if op == "OpVariable":
            storage[result] = args[1]
            root[result] = result
            chain_consts[result] = True
    for var, d in decorations.items():
        names[var] = "set %s binding %s" % (d.get("DescriptorSet", "?"), d.get("Binding", "?"))

    taint = {}
    var_taint = {}  # Function/Private variables: what was stored into them

    def t(i):
        return taint.get(i, 0)

    changed = True
    while changed:
        changed = False

        def set_taint(i, v):
            nonlocal changed
            if v & ~taint.get(i, 0):
                taint[i] = taint.get(i, 0) | v
                changed = True

        for result, op, args in rows:
            if op in ("OpAccessChain", "OpInBoundsAccessChain", "OpPtrAccessChain"):
                base = args[1]
                if base in root:
                    root[result] = root[base]
                    indices = ids(args[2:])
                    chain_consts[result] = chain_consts.get(base, True) and all(x in constants for x in indices)
                    v = 0
                    for x in indices:
                        v |= t(x)
                    set_taint(result, v)
                continue
            if op == "OpStore":
                ptr, value = args[0], args[1]
                var = root.get(ptr)
                if var is not None:
                    v = t(value) | t(ptr)
                    if v & ~var_taint.get(var, 0):
                        var_taint[var] = var_taint.get(var, 0) | v
                        changed = True
                continue
            if result is None or op in ("OpVariable", "OpLabel", "OpFunction", "OpFunctionParameter") \
                    or op.startswith("OpType") or result in constants:
                if op == "OpFunctionParameter":
                    set_taint(result, INVOCATION)
                continue
            if op == "OpLoad":
                ptr = args[1]
                var = root.get(ptr)
                cls = storage.get(var)
                if cls in ("Uniform", "PushConstant"):
                    # A row picked by a run-time index is read at run time.
                    v = BLOCK if chain_consts.get(ptr, False) else INVOCATION
                elif cls in ("Function", "Private"):
                    v = var_taint.get(var, 0)
                else:
                    v = INVOCATION
                set_taint(result, v | t(ptr))
                continue
            if op == "OpFunctionCall":
                set_taint(result, INVOCATION)
                continue
            v = 0
            for x in ids(args[1:]):
                v |= t(x)
            set_taint(result, v)

    faults = []
    for result, op, args in rows:
        if op in ("OpBranchConditional", "OpSwitch"):
            cond = args[0]
            if t(cond) == BLOCK:
                blocks = sorted(reads_blocks(rows, cond, root, storage, names))
                faults.append("%s: %s on %s" % (
                    os.path.basename(path), "branch" if op == "OpBranchConditional" else "switch",
                    ", ".join(blocks) or "a block"))
    return faults


def reads_blocks(rows, start, root, storage, names):
    """The block members the value reads, as "set S binding B [i.j.k]"."""
    defs = {r: (op, args) for r, op, args in rows if r is not None}
    seen, todo, found = set(), [start], set()
    while todo:
        i = todo.pop()
        if i in seen or i not in defs:
            continue
        seen.add(i)
        op, args = defs[i]
        if op == "OpLoad":
            var = root.get(args[1])
            if storage.get(var) in ("Uniform", "PushConstant"):
                path = []
                ptr = args[1]
                while ptr in defs and defs[ptr][0].endswith("AccessChain"):
                    pargs = defs[ptr][1]
                    path = [describe_const(defs, x) for x in ids(pargs[2:])] + path
                    ptr = pargs[1]
                found.add("%s [%s]" % (names.get(var, "push constants"), ".".join(path)))
                continue
            todo.append(args[1])
            continue
        todo.extend(ids(args[1:]))
    return found


def describe_const(defs, i):
    op, args = defs.get(i, ("", []))
    if op == "OpConstant" and len(args) > 1:
        return args[1]
    return "?"


def read_known(path):
    known = set()
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                known.add(line)
    return known


def main(argv):
    known = set()
    write_known = None
    files = []
    args = argv[1:]
    while args:
        a = args.pop(0)
        if a == "--known":
            known = read_known(args.pop(0))
        elif a == "--write-known":
            write_known = args.pop(0)
        elif os.path.isdir(a):
            files += sorted(os.path.join(a, f) for f in os.listdir(a) if f.endswith(".spv"))
        else:
            files.append(a)
    if not files:
        print("check_shader_switch: no shaders given", file=sys.stderr)
        return 2
    if shutil.which("spirv-dis") is None:
        print("check_shader_switch: spirv-dis (SPIRV-Tools) is not installed: not checked", file=sys.stderr)
        return 77
    found = []
    for f in files:
        found += check(f)
    if write_known is not None:
        with open(write_known, "w") as out:
            out.writelines(line + "\n" for line in sorted(set(found)))
        return 0
    faults = sorted({f for f in found if f not in known})
    for f in faults:
        print(f)
    if faults:
        print("check_shader_switch: %d branch(es) on uniform-block values alone; tie each value to the invocation "
              "(the shader's *_switch helper)" % len(faults), file=sys.stderr)
        return 1
    print("check_shader_switch: %d shaders, no new branch on block values alone" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
