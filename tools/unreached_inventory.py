#!/usr/bin/env python3
"""Lists what of src/ no shipped executable reaches, for sweeps by hand.

Two inventories:

functions  Every function and variable defined in src/ that none of the
           shipped executables (every executable target of the build tree:
           the engine and the tools) keeps. A dedicated build tree is
           compiled at -O0 with -ffunction-sections -fdata-sections
           -fkeep-inline-functions (so header functions are emitted too),
           and each executable is relinked with --gc-sections
           --print-gc-sections --trace. A global or inline symbol counts as
           reached when some executable keeps it (nm); a file-local one when
           its object is linked into some executable and its section is not
           dropped there. Archive members that no executable links are listed
           too. Library and std instantiations are left aside: a name counts
           only when its outermost scope is `game`, an anonymous namespace of
           src/, or a name declared at file scope in src/.

members    Every data member of a record (struct, class, union) declared in
           src/ that src/ reads but never writes, writes but never reads, or
           never touches, from libclang over the build tree's
           compile_commands.json. A write is an assignment, a constructor's
           member initialiser, an aggregate or designated initialiser; ++, --,
           compound assignment, a non-const method call, binding to a
           non-const reference, and taking the address count as both. A
           default member initialiser is not a write (such a member stays
           constant). A defaulted == or <=> reads every member of its record.

The kept-list (tools/unreached_kept.txt and the files of tools/unreached_kept/) names the items that stay as they
are, one a line:  <kind> <pattern> | <group> | <reason>
kind is fn (functions and variables), object (archive members) or member;
pattern is an fnmatch pattern over the qualified name without parameters
(game::Foo::bar, game::Foo::*) or, for object, the source path
(src/ui/flex/config.cpp). Kept items are printed apart from the unresolved
ones, with their group and reason; patterns that match nothing are printed
as stale.

This is a tool for sweeps, not a gate: it never fails on what it finds.
"""
import argparse
import collections
import fnmatch
import functools
import json
import multiprocessing
import os
import pathlib
import re
import shlex
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
LIBCLANG = "/usr/lib/llvm-14/lib/libclang.so"
CLANG_PY = "/usr/lib/python3/dist-packages"

CXXFLAGS = "-ffunction-sections -fdata-sections -fkeep-inline-functions"
CFLAGS = "-ffunction-sections -fdata-sections"
# --trace twice also names the archive members it takes.
LINK_EXTRA = ["-Wl,--gc-sections", "-Wl,--print-gc-sections", "-Wl,--trace,--trace"]

# Sections that carry one function or variable each under -ffunction-sections
# and -fdata-sections; the rest of the section name is the symbol.
SECTION_PREFIXES = (".text.", ".data.rel.ro.local.", ".data.rel.ro.", ".data.rel.local.",
                    ".data.rel.", ".data.", ".bss.", ".rodata.", ".tbss.", ".tdata.")
# vtables, typeinfo, guards and thunks follow their class or function.
SKIP_SYMBOL = re.compile(r"^_Z(TV|TI|TS|GV|Th|Tv|Tc|TT|TW|TH|GR)")


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def run(cmd, cwd=None, check=True):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       errors="replace")
    if check and p.returncode != 0:
        sys.exit(f"failed ({p.returncode}): {' '.join(map(str, cmd))}\n{p.stdout[-4000:]}")
    return p


# ---------------------------------------------------------------- build tree

def ensure_build(build, jobs, skip_build):
    if not (build / "build.ninja").exists():
        if skip_build:
            sys.exit(f"{build} is not configured (drop --skip-build)")
        log(f"configuring {build}")
        run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS_DEBUG=-O0", "-DCMAKE_C_FLAGS_DEBUG=-O0",
             f"-DCMAKE_CXX_FLAGS={CXXFLAGS}", f"-DCMAKE_C_FLAGS={CFLAGS}",
             "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections",
             "-DTAVRIC_BUILD_TESTS=OFF", "-DTAVRIC_BUILD_BENCH=OFF", "-DTAVRIC_BUILD_FUZZ=OFF",
             "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"])
    targets = executables(build)
    if not skip_build:
        log(f"building {' '.join(targets)} in {build} (-j {jobs})")
        p = subprocess.run(["cmake", "--build", str(build), "-j", str(jobs), "--target", *targets])
        if p.returncode != 0:
            sys.exit("build failed")
    return targets


def executables(build):
    out = run(["ninja", "-C", str(build), "-t", "targets", "all"]).stdout
    names = []
    for line in out.splitlines():
        m = re.match(r"^([^:\s]+): C(XX)?_EXECUTABLE_LINKER", line)
        if m and "/" not in m.group(1):
            names.append(m.group(1))
    return sorted(set(names))


def link_command(build, target):
    cmds = run(["ninja", "-C", str(build), "-t", "commands", target]).stdout.splitlines()
    for c in reversed(cmds):
        if re.search(r"(^|\s)-o\s+" + re.escape(target) + r"(\s|$)", c):
            return c
    sys.exit(f"no link command found for {target}")


def relink(build, target):
    """Links the target again into build/unreached/ and returns (linked inputs, dropped sections)."""
    cmd = link_command(build, target)
    # ninja wraps the link as ": && <link> && :" (or "cd dir && <link>"): keep the link.
    cmd = max(cmd.split(" && "), key=len)
    argv = shlex.split(cmd)
    outdir = build / "unreached"
    outdir.mkdir(exist_ok=True)
    i = argv.index("-o")
    argv[i + 1] = str(outdir / target)
    argv += LINK_EXTRA
    p = run(argv, cwd=build)
    linked, dropped = set(), set()
    rm = re.compile(r"removing unused section '([^']+)' in file '([^']+)'")
    for line in p.stdout.splitlines():
        m = rm.search(line)
        if m:
            # a section of a group reads ".text.<sym>[<group signature>]"
            dropped.add((norm_input(build, m.group(2)), m.group(1).split("[", 1)[0]))
            continue
        s = line.strip()
        m = re.match(r"^\(([^()]+\.a)\)([^()]+\.o)$", s)
        if m:
            linked.add(norm_input(build, f"{m.group(1)}({m.group(2)})"))
        elif s.endswith(".o"):
            linked.add(norm_input(build, s))
    kept = set()
    nm = run(["nm", "--defined-only", str(outdir / target)]).stdout
    for line in nm.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            kept.add(parts[2])
    return linked, dropped, kept


@functools.lru_cache(maxsize=None)
def norm_input(build, s):
    """'path/libx.a(y.cpp.o)' or 'path/y.cpp.o' as a path relative to the build tree."""
    m = re.match(r"^(.*)\(([^()]+)\)$", s)
    if m:
        a = pathlib.Path(m.group(1))
        if not a.is_absolute():
            a = build / a
        return f"{os.path.relpath(a.resolve(), build)}({m.group(2)})"
    p = pathlib.Path(s)
    if not p.is_absolute():
        p = build / p
    return os.path.relpath(p.resolve(), build)


def src_objects(build):
    """Every object of src/ with its source: archive members as 'lib.a(member)', others as paths."""
    cc = json.loads((build / "compile_commands.json").read_text())
    by_obj = {}
    for e in cc:
        f = pathlib.Path(e["file"]).resolve()
        if SRC not in f.parents:
            continue
        argv = shlex.split(e["command"]) if "command" in e else e["arguments"]
        out = argv[argv.index("-o") + 1]
        by_obj[os.path.relpath((pathlib.Path(e["directory"]) / out).resolve(), build)] = \
            str(f.relative_to(ROOT))
    members = {}
    for lib in build.rglob("*.a"):
        rel = os.path.relpath(lib, build)
        names = run(["ar", "t", str(lib)]).stdout.split()
        objdir = [o for o in by_obj if os.path.basename(o) in names
                  and pathlib.Path(o).parts[:len(pathlib.Path(rel).parent.parts)] ==
                  pathlib.Path(rel).parent.parts]
        for o in objdir:
            members[f"{rel}({os.path.basename(o)})"] = (by_obj[o], o)
    direct = {o: (s, o) for o, s in by_obj.items()}
    return members, direct


def object_sections(build, objpath):
    out = run(["readelf", "-S", "-W", str(build / objpath)]).stdout
    secs = []
    for line in out.splitlines():
        m = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s+(PROGBITS|NOBITS)\s", line)
        if m and m.group(1).startswith(SECTION_PREFIXES):
            secs.append(m.group(1))
    return secs


def section_symbol(sec):
    for p in SECTION_PREFIXES:
        if sec.startswith(p):
            return sec[len(p):]
    return None


def demangle(names):
    if not names:
        return {}
    p = subprocess.run(["c++filt"], input="\n".join(names) + "\n", stdout=subprocess.PIPE, text=True)
    return dict(zip(names, p.stdout.splitlines()))


def qualified_head(dem):
    """'void game::Foo<int>::bar(int) const' -> 'game::Foo::bar' (no return type, templates, params).

    A lambda keeps its place: 'game::f()::{lambda(int)#1}::operator()' -> 'game::f::{lambda#1}::operator()'.
    """
    s = dem
    for pre in ("guard variable for ", "vtable for ", "typeinfo for "):
        if s.startswith(pre):
            s = s[len(pre):]
    s = s.replace("(anonymous namespace)", "{anon}")

    def close(j, o, c):
        d = 0
        while j < len(s):
            if s[j] == o:
                d += 1
            elif s[j] == c:
                d -= 1
                if d == 0:
                    return j
            j += 1
        return len(s) - 1

    out, i = [], 0
    while i < len(s):
        c = s[i]
        if s.startswith("operator", i) and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == "_")):
            m = re.match(r"operator(\(\)|\[\]|<=>|<<=|>>=|->\*|->|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--|"
                         r"[-+*/%^&|~!=<>,]=?|\s+[\w:]+[\s\*&]*|\"\"\s*\w+|\s*new(\[\])?|\s*delete(\[\])?)?",
                         s[i:])
            out.append(m.group(0).rstrip().replace(" ", "_"))
            i += len(m.group(0))
            continue
        if c == "<":
            i = close(i, "<", ">") + 1
            continue
        if c == "{":
            j = close(i, "{", "}")
            out.append(re.sub(r"\(.*\)", "", s[i:j + 1]))
            i = j + 1
            continue
        if c == "(":
            j = close(i, "(", ")") + 1
            rest = s[j:]
            m = re.match(r"(\s*const)?(\s*volatile)?(\s*&&?)?::", rest)
            if m:  # a function's local entity follows
                i = j + len(m.group(0)) - 2
                continue
            break
        out.append(c)
        i += 1
    head = "".join(out).strip()
    head = head.split()[-1] if head.split() else head  # a template function's return type
    if head.startswith("::"):
        head = head[2:]
    return head.replace("{anon}", "(anonymous namespace)")


def src_file_scope_names():
    """Names declared at file scope (column 0) in src/: classes, namespaces, functions, variables."""
    names = {"game", "(anonymous namespace)"}
    decl = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct|union|enum(?:\s+class)?|namespace)\s+"
                      r"(?:\[\[[^\]]*\]\]\s*)?(\w+)(?!\w|\s*;)")
    func = re.compile(r"^(?!#|//|return\b)[A-Za-z_][\w:<>,\s\*&]*?[\s\*&](\w+)\s*\(")
    var = re.compile(r"^(?!(?:class|struct|union|enum|friend|using|typedef|namespace|template|return)\b)(?:static\s+|inline\s+|constexpr\s+|const\s+|extern\s+)*[A-Za-z_][\w:<>,\*&]*\s+(\w+)\s*(?:=|\[|;|\{)")
    for path in SRC.rglob("*"):
        if path.suffix not in {".h", ".hpp", ".cpp", ".inc"}:
            continue
        for line in path.read_text(errors="replace").splitlines():
            for rx in (decl, func, var):
                m = rx.match(line)
                if m:
                    names.add(m.group(1))
    return names


def record_files():
    """Qualified-looking record name (last component) -> the src/ file that defines it."""
    out = {}
    rx = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)"
                    r"(?!\w|::)(?:\s+final)?\s*(?::[^;{]*)?\{")
    # headers first: a class is defined where it is declared
    for path in sorted(SRC.rglob("*"), key=lambda p: (p.suffix != ".h", str(p))):
        if path.suffix not in {".h", ".hpp", ".cpp", ".inc"}:
            continue
        for line in path.read_text(errors="replace").splitlines():
            m = rx.match(line)
            if m:
                out.setdefault(m.group(1), str(path.relative_to(ROOT)))
    return out


def home_file(it, records):
    """Where an item is listed: its class's file, else the one object that holds it."""
    parts = [p for p in it["head"].split("::") if p not in ("game", "(anonymous namespace)")]
    for p in reversed(parts[:-1]):
        if p in records:
            return records[p]
    files = sorted(it["files"])
    return files[0] if len(files) == 1 else "(several objects) " + ", ".join(files[:2]) + " ..."


def is_local_symbol(sym):
    return sym.startswith("_ZL") or "_GLOBAL__N_" in sym or not sym.startswith("_Z")


def function_inventory(build, targets):
    members, direct = src_objects(build)
    links = {}
    for t in targets:
        log(f"relinking {t}")
        links[t] = relink(build, t)
    all_linked = set().union(*(l[0] for l in links.values()))
    kept_global = set().union(*(l[2] for l in links.values()))
    objects = dict(members)
    for o, v in direct.items():
        if o in all_linked:
            objects[o] = v
    unlinked = sorted({src for key, (src, _) in members.items() if key not in all_linked}
                      - {src for key, (src, _) in members.items() if key in all_linked})
    scope_names = src_file_scope_names()
    unreached = {}  # symbol -> set of source files
    for key, (srcfile, objpath) in objects.items():
        for sec in object_sections(build, objpath):
            sym = section_symbol(sec)
            if not sym or SKIP_SYMBOL.match(sym) or sym.startswith("."):
                continue
            if is_local_symbol(sym):
                reached = any(key in l[0] and (key, sec) not in l[1] for l in links.values())
            else:
                reached = sym in kept_global
            if not reached:
                unreached.setdefault(sym, set()).add(srcfile)
    dem = demangle(sorted(unreached))
    items = {}
    for sym, files in unreached.items():
        d = dem.get(sym, sym)
        head = qualified_head(d)
        first = head.split("::")[0]
        if first not in scope_names:
            continue
        plain = d.replace("(anonymous namespace)", "")
        kind = "fn" if "(" in plain and not d.startswith(("guard variable", "vtable")) else "var"
        if re.search(r"\{lambda#\d+\}::(_FUN|operator_)", head):
            continue  # a lambda's conversion to a function pointer, made with the lambda
        if kind == "var" and re.match(r"k[A-Z0-9]", head.split("::")[-1]):
            continue  # a named constant: folded where it is used
        # overloads, constructor and destructor variants and template forms of
        # one name are one item
        it = items.setdefault((kind, head), {"name": head, "head": head, "kind": kind, "files": set(),
                                             "forms": set()})
        it["files"] |= files
        it["forms"].add(d)
    records = record_files()
    for it in items.values():
        it["home"] = home_file(it, records)
    return sorted(items.values(), key=lambda x: (x["home"], x["name"])), unlinked


# ---------------------------------------------------------------- members

_ci = None
_seen = set()
_tu = None


def _clang():
    global _ci
    if _ci is None:
        if CLANG_PY not in sys.path:
            sys.path.append(CLANG_PY)
        import clang.cindex as ci
        ci.Config.set_library_file(LIBCLANG)
        _ci = ci
    return _ci


def _resource_dir():
    p = run(["clang-14", "-print-resource-dir"], check=False).stdout.strip()
    return p or "/usr/lib/llvm-14/lib/clang/14.0.6"


def _in_src(f):
    return f is not None and f.startswith(str(SRC) + "/")


def _qual(c):
    parts = []
    while c is not None and c.kind.name != "TRANSLATION_UNIT":
        parts.append(c.spelling or "(anonymous)")
        c = c.semantic_parent
    return "::".join(reversed(parts))


def _op_after(cur, child):
    """The operator token of a binary or unary expression after (or before) its operand."""
    toks = list(cur.get_tokens())
    end = child.extent.end.offset
    for t in toks:
        if t.extent.start.offset >= end:
            return t.spelling
    return ""


def _is_nonconst_ref(t):
    k = t.kind.name
    if k in ("LVALUEREFERENCE", "RVALUEREFERENCE"):
        return not t.get_pointee().is_const_qualified()
    return False


def _classify(path):
    """path: the ancestors of a member reference, innermost last. Returns a set of 'r'/'w'."""
    ci = _clang()
    K = ci.CursorKind
    m = path[-1]
    i = len(path) - 1
    while i > 0:
        cur, par = path[i], path[i - 1]
        pk = par.kind
        kids = list(par.get_children())
        if pk == K.PAREN_EXPR or pk == K.CONDITIONAL_OPERATOR:
            i -= 1
            continue
        if pk == K.UNEXPOSED_EXPR:
            if cur.type.get_canonical().kind.name in ("CONSTANTARRAY", "INCOMPLETEARRAY"):
                # array to pointer decay: a subscript works on the array itself
                if i >= 2 and path[i - 2].kind == K.ARRAY_SUBSCRIPT_EXPR and \
                        list(path[i - 2].get_children())[0] == par:
                    i -= 2
                    continue
                return {"r", "w"}
            t = par.type
            if t.get_canonical().kind.name == "RECORD" and not t.is_const_qualified() and \
                    cur.type.get_canonical().kind.name == "RECORD":
                i -= 1  # derived to base (std::atomic's store is its base's): same use
                continue
            return {"r"}
        if pk == K.MEMBER_REF_EXPR:
            ref = par.referenced
            if ref is not None and ref.kind == K.FIELD_DECL:
                i -= 1  # a member of the member: same use
                continue
            return {"r", "w"}  # a non-const method (a const one goes through a cast)
        if pk == K.BINARY_OPERATOR:
            if kids and kids[0] == cur:
                op = _op_after(par, cur)
                if op == "=":
                    return {"w"}
            return {"r"}
        if pk == K.COMPOUND_ASSIGNMENT_OPERATOR:
            return {"r", "w"} if kids and kids[0] == cur else {"r"}
        if pk == K.UNARY_OPERATOR:
            toks = [t.spelling for t in par.get_tokens()]
            if toks and (toks[0] in ("++", "--", "&") or toks[-1] in ("++", "--")):
                return {"r", "w"}
            return {"r"}
        if pk == K.CALL_EXPR:
            ref = par.referenced
            if kids and kids[0] == cur and ref is not None and ref.kind == K.CXX_METHOD:
                if ref.spelling == "operator=":
                    return {"w"}
                return {"r"} if ref.is_const_method() else {"r", "w"}
            return {"r", "w"}
        if pk == K.VAR_DECL:
            return {"r", "w"} if _is_nonconst_ref(par.type) else {"r"}
        if pk in (K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR, K.CXX_CONST_CAST_EXPR,
                  K.CXX_REINTERPRET_CAST_EXPR, K.CXX_FUNCTIONAL_CAST_EXPR):
            return {"r", "w"} if _is_nonconst_ref(par.type) else {"r"}
        if pk == K.ARRAY_SUBSCRIPT_EXPR:
            return {"r"} if kids and kids[0] != cur else {"r", "w"}
        return {"r", "w"}
    return {"r"}


def _walk_tu(entry):
    ci = _clang()
    K = ci.CursorKind
    argv = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    args, skip = [], False
    for a in argv[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a == entry["file"] or a.startswith(("-f", "-O", "-W", "-M")) and not a.startswith("-fsized"):
            continue
        args.append(a)
    args += ["-resource-dir", _RES, "-Wno-everything"]
    idx = ci.Index.create()
    try:
        tu = idx.parse(entry["file"], args=args, options=0)
    except ci.TranslationUnitLoadError:
        return {}, {}, [entry["file"]]
    fields, uses = {}, collections.defaultdict(set)
    K_FIELD = K.FIELD_DECL
    defaulted = []

    def visit(c, path):
        loc = c.location.file
        fname = loc.name if loc is not None else None
        if c.kind.is_declaration() and fname and fname != entry["file"]:
            key = (fname, c.location.offset, c.extent.start.offset, c.kind.value)
            if key in _seen:
                return
            _seen.add(key)
        k = c.kind
        if k == K_FIELD and _in_src(fname):
            usr = c.get_usr()
            fields[usr] = (_qual(c), f"{os.path.relpath(fname, ROOT)}:{c.location.line}")
        elif k == K.MEMBER_REF_EXPR or k == K.MEMBER_REF or k == K.DECL_REF_EXPR:
            ref = c.referenced
            if ref is not None and ref.kind == K_FIELD and _in_src(ref.location.file.name
                                                                    if ref.location.file else None):
                usr = ref.get_usr()
                if k == K.MEMBER_REF_EXPR:
                    uses[usr] |= _classify(path + [c])
                elif k == K.MEMBER_REF:
                    par = path[-1] if path else None
                    if par is not None and par.kind in (K.CONSTRUCTOR, K.UNEXPOSED_EXPR):
                        uses[usr].add("w")  # member initialiser, designated initialiser
                    else:
                        uses[usr] |= {"r", "w"}
                else:
                    uses[usr] |= {"r", "w"}  # pointer to member
        elif k == K.INIT_LIST_EXPR:
            decl = c.type.get_canonical().get_declaration()
            if decl is not None and decl.kind in (K.STRUCT_DECL, K.CLASS_DECL, K.UNION_DECL) and \
                    _in_src(decl.location.file.name if decl.location.file else None):
                kids = list(c.get_children())
                if not any(ch.kind == K.UNEXPOSED_EXPR and any(g.kind == K.MEMBER_REF
                                                              for g in ch.get_children())
                           for ch in kids):
                    flds = [f for f in decl.get_children() if f.kind == K_FIELD]
                    for f in flds[:len(kids)]:
                        uses[f.get_usr()].add("w")
        elif k in (K.CXX_METHOD, K.FUNCTION_DECL) and c.spelling in ("operator==", "operator<=>"):
            toks = [t.spelling for t in c.get_tokens()]
            if len(toks) >= 2 and toks[-2:] == ["=", "default"] or toks[-3:-1] == ["=", "default"]:
                defaulted.append(c)
        for ch in c.get_children():
            visit(ch, path + [c])

    for top in tu.cursor.get_children():
        f = top.location.file
        if f is None or not _in_src(f.name):
            continue
        visit(top, [])
    for c in defaulted:
        rec = c.semantic_parent
        if c.kind == K.FUNCTION_DECL:  # friend: the record is its first parameter's
            ps = list(c.get_arguments())
            rec = ps[0].type.get_pointee().get_canonical().get_declaration() if ps else None
        if rec is None:
            continue
        for f in rec.get_children():
            if f.kind == K_FIELD:
                uses[f.get_usr()].add("r")
    return fields, {u: "".join(sorted(s)) for u, s in uses.items()}, []


def _init_worker(res):
    global _RES
    _RES = res


_RES = None


def member_inventory(build, jobs):
    cc = json.loads((build / "compile_commands.json").read_text())
    entries = [e for e in cc if _in_src(str(pathlib.Path(e["file"]).resolve()))]
    res = _resource_dir()
    fields, uses, failed = {}, collections.defaultdict(set), []
    with multiprocessing.Pool(jobs, initializer=_init_worker, initargs=(res,)) as pool:
        for n, (f, u, bad) in enumerate(pool.imap_unordered(_walk_tu, entries, chunksize=4), 1):
            fields.update(f)
            for k, v in u.items():
                uses[k] |= set(v)
            failed += bad
            if n % 100 == 0:
                log(f"members: {n}/{len(entries)} files")
    items = []
    for usr, (name, where) in fields.items():
        s = uses.get(usr, set())
        if s == {"r", "w"}:
            continue
        what = {frozenset(): "never read nor written", frozenset({"r"}): "read, never written",
                frozenset({"w"}): "written, never read"}[frozenset(s)]
        items.append({"name": name, "head": name, "kind": "member", "where": where, "what": what})
    items.sort(key=lambda x: (x["where"].split(":")[0], x["name"]))
    return items, failed


# ---------------------------------------------------------------- kept-list

def kept_files(path):
    """A kept-list file, or a folder of them (*.txt): one file an area keeps
    concurrent sweeps out of each other's way."""
    if path.is_dir():
        return sorted(path.glob("*.txt"))
    return [path] if path.exists() else []


def read_kept(paths):
    rules = []
    for path in paths:
        rules += read_kept_file(path)
    return rules


def read_kept_file(path):
    rules = []
    for n, line in enumerate(path.read_text().splitlines(), 1):
        s = line.strip()
        if not s or s.startswith("#"):
            continue
        parts = [p.strip() for p in s.split("|")]
        head = parts[0].split(None, 1)
        if len(head) != 2 or head[0] not in ("fn", "object", "member") or len(parts) < 3:
            sys.exit(f"{path}:{n}: expected '<fn|object|member> <pattern> | <group> | <reason>'")
        rules.append({"kind": head[0], "pattern": head[1], "group": parts[1],
                      "reason": " | ".join(parts[2:]), "line": f"{path.name}:{n}", "hits": 0})
    return rules


def match_kept(rules, kind, name):
    for r in rules:
        if r["kind"] == kind and fnmatch.fnmatchcase(name, r["pattern"]):
            r["hits"] += 1
            return r
    return None


def form_note(it):
    forms = sorted(it["forms"], key=len)
    one = forms[0] if len(forms[0]) <= 160 else forms[0][:157] + "..."
    more = f" (+{len(forms) - 1} forms)" if len(forms) > 1 else ""
    return f"    {one}{more}"


def report_functions(items, unlinked, rules, out):
    un, kept = [], collections.defaultdict(list)
    for it in items:
        r = match_kept(rules, "fn", it["head"])
        (kept[(r["group"], r["reason"])] if r else un).append(it)
    un_obj, kept_obj = [], collections.defaultdict(list)
    for src in unlinked:
        r = match_kept(rules, "object", src)
        (kept_obj[(r["group"], r["reason"])] if r else un_obj).append(src)
    nkept = sum(len(v) for v in kept.values())
    nkobj = sum(len(v) for v in kept_obj.values())
    p = lambda *a: print(*a, file=out)
    p("# Functions and variables of src/ that no shipped executable reaches")
    p(f"# unresolved: {len(un)} functions/variables, {len(un_obj)} archive members never linked")
    p(f"# kept: {nkept} functions/variables, {nkobj} archive members")
    p()
    p("## unresolved archive members (no executable links them)")
    for s in un_obj:
        p(f"object {s}")
    p()
    p("## unresolved functions and variables (by the file of their class, else of their object)")
    last = None
    for it in un:
        f = it["home"]
        if f != last:
            p(f"[{f}]")
            last = f
        p(f"{it['kind']} {it['name']}{form_note(it)}")
    p()
    p("## kept")
    for (g, reason), lst in sorted(kept_obj.items()):
        p(f"[{g}] {reason}")
        for s in lst:
            p(f"  object {s}")
    for (g, reason), lst in sorted(kept.items()):
        p(f"[{g}] {reason}")
        for it in lst:
            p(f"  {it['kind']} {it['name']}{form_note(it)}")
    return len(un) + len(un_obj), nkept + nkobj


def report_members(items, failed, rules, out):
    un, kept = [], collections.defaultdict(list)
    for it in items:
        r = match_kept(rules, "member", it["name"])
        (kept[(r["group"], r["reason"])] if r else un).append(it)
    p = lambda *a: print(*a, file=out)
    p("# Members of records of src/ that src/ reads but never writes, writes but never reads, or never uses")
    p(f"# unresolved: {len(un)}  kept: {sum(len(v) for v in kept.values())}")
    for f in failed:
        p(f"# not parsed: {f}")
    p()
    p("## unresolved")
    for it in un:
        p(f"member {it['name']}  -- {it['what']}  ({it['where']})")
    p()
    p("## kept")
    for (g, reason), lst in sorted(kept.items()):
        p(f"[{g}] {reason}")
        for it in lst:
            p(f"  member {it['name']}  -- {it['what']}  ({it['where']})")
    return len(un), sum(len(v) for v in kept.values())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-dir", default=str(ROOT / "build-gc"),
                    help="dedicated build tree (configured here when missing; default: build-gc)")
    ap.add_argument("--jobs", "-j", type=int, default=6, help="build and parse jobs (default 6)")
    ap.add_argument("--skip-build", action="store_true", help="use the build tree as it is")
    ap.add_argument("--only", choices=("functions", "members"), help="run one inventory")
    ap.add_argument("--kept", action="append",
                    help="kept-list file or folder of *.txt (repeatable; default: tools/unreached_kept.txt "
                         "and tools/unreached_kept/)")
    ap.add_argument("--functions-out", help="write the function inventory here (default: stdout)")
    ap.add_argument("--members-out", help="write the member inventory here (default: stdout)")
    a = ap.parse_args()
    build = pathlib.Path(a.build_dir).resolve()
    kept = [pathlib.Path(k) for k in a.kept] if a.kept else \
        [ROOT / "tools" / "unreached_kept.txt", ROOT / "tools" / "unreached_kept"]
    rules = read_kept([f for k in kept for f in kept_files(k)])
    targets = ensure_build(build, a.jobs, a.skip_build)
    summary = []
    if a.only in (None, "functions"):
        items, unlinked = function_inventory(build, targets)
        with (open(a.functions_out, "w") if a.functions_out else open(sys.stdout.fileno(), "w", closefd=False)) as out:
            print(f"# executables: {' '.join(targets)}", file=out)
            u, k = report_functions(items, unlinked, rules, out)
        summary.append(f"functions: {u} unresolved, {k} kept")
    if a.only in (None, "members"):
        items, failed = member_inventory(build, a.jobs)
        with (open(a.members_out, "w") if a.members_out else open(sys.stdout.fileno(), "w", closefd=False)) as out:
            u, k = report_members(items, failed, rules, out)
        summary.append(f"members: {u} unresolved, {k} kept")
    ran = {"fn", "object"} if a.only == "functions" else {"member"} if a.only == "members" else \
        {"fn", "object", "member"}
    for r in rules:
        if r["hits"] == 0 and r["kind"] in ran:
            summary.append(f"stale kept-list line {r['line']}: {r['kind']} {r['pattern']}")
    for s in summary:
        log(s)


if __name__ == "__main__":
    main()
