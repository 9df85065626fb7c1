#!/usr/bin/env python3
"""Lists every refusal the engine can raise or log, for sweeps by hand.

Reads the C++ sources of src/ (no build tree, no compiler: python3 only) and
prints one row per place where the engine refuses something:

raise  a script error: a call of luaL_error, luaL_argerror, luaL_typeerror,
       raise_script_error, raise_plain or another raise helper, and every
       `throw` of an exception with a text; a call of a shared finite check
       (check_finite_number_arg, check_finite_vec2_arg, ...) with the subject
       it is given; a value-check record of the property thunks
       (`ValueCheck{ValueCheck::kFinite, ..., "RigidBody2D.mass", ...}`) with
       its subject and its kind of test.
log    an error or warning line: platform::log_error, platform::log_warning,
       log_json_error, log_json_warning and the other logging helpers whose
       name says error, warning, failure or diagnostic.
code   a diagnostic code literal ("scene3d.material.invalid") in a statement
       that reports it (a code key, a report, fail or error helper), with the
       message texts of that statement.
text   a message format held apart from the call that raises or logs it (a
       constant, a table row): a literal that reads as a refusal ("must be",
       "expected", "could not", "is not", ...) outside the rows above.

Each row is:  file:line <TAB> kind <TAB> group <TAB> code <TAB> text
where text joins the statement's string literals with " | " and shows a
value computed at run time as "<...>". The group sorts the rows by the kind
of refusal its text reads as (a non-finite guard, a range or mask, a type
check, a limit, a path rule, ...), so that rows that share one reason can be
decided together.

This is a tool for sweeps, not a gate: it never fails on what it finds.
"""
import argparse
import collections
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".c", ".cc", ".inc", ".inl"}

# Calls whose text is a script error or an exception.
RAISE_CALLS = {
    "luaL_error", "luaL_argerror", "luaL_typeerror", "luaL_argexpected", "raise_script_error", "raise_plain",
    "raise_self_released", "throw_error", "script_error",
}
# Shared checks that raise "<subject> must be a finite number (got %f)" with the subject their caller passes.
FINITE_CHECK_CALLS = {
    "check_finite_number_arg", "check_finite_vec2_arg", "check_finite_color_arg", "check_finite_number",
    "check_finite_float", "check_finite_vector",
}
# Value-check records of the property thunks: the kind of test names the refusal; the subject is the text.
VALUE_CHECK_KINDS = {
    "kFinite": ("non-finite", "must be a finite number"), "kInterval": ("range", "must be a finite number in [lo, hi]"),
    "kAtLeast": ("range", "must be a finite number >= bound"), "kAbove": ("range", "must be a finite number > bound"),
    "kMask": ("mask", "must be an integer bit mask"), "kInteger": ("type", "must be an integer"),
    "kCustom": ("other", "custom test"),
}
# Calls that log an error or a warning (platform::log_info is not a refusal).
LOG_CALL = re.compile(r"^(log_error|log_warning|log_json_error|log_json_warning|log_once|log_[a-z_]*(fail|failure|"
                      r"error|diag|diagnostic|warning|unavailable|unknown|missing)[a-z_]*|report_[a-z_]*(error|fail|"
                      r"failure|failures)|write_fatal_error|send_link_error|make_error_reply)$")
# Helpers that report a code: a statement naming one of these (or the "code" key) makes its dotted literal a code.
CODE_CONTEXT = re.compile(r"(error|fail|diag|warn|invalid|refus|reject|report|problem|complain|issue)", re.I)
CODE_LITERAL = re.compile(r"^[a-z][a-z0-9_]*(\.[a-z0-9_]+)+\.?$|^[a-z][a-z0-9_]*\.$")
# Dotted literals that are file names, not codes.
FILE_SUFFIX = re.compile(r"\.(frag|vert|comp|geom|tesc|tese|json|jsonl|py|png|luau|lua|glsl|spv|txt|md|ttf|otf|wav|"
                         r"ogg|jpg|jpeg|hdr|exr|ktx|ktx2|dds|glb|gltf|css|html|xml|bin|dat|exe|so|dll|dylib|log|tmp|"
                         r"bak|cfg|ini|csv|svg|mp4|webm|mp3|flac|pak|zip|tavsave|mesh|navmesh|cache|yaml|toml|obj|"
                         r"fbx|h|cpp|c|inc|sh|bmp|tga|gif|webp|wasm|scene|ui|tres|tscn)\.?$")
# Literals that read as a refusal when they stand apart from any raise or log call.
REFUSAL_WORDS = re.compile(
    r"must be|must not|must have|expected|expects|could not|cannot|can't|is not a|is not an|not a valid|invalid|"
    r"out of range|too many|too long|too deep|too large|exceeds|refused|refuses|is refused|unsupported|unknown "
    r"|not found|no such|failed|is missing|are missing|not allowed|leaves the project|outside the project|"
    r"read-only|read only|is empty|must name|needs a|needs an", re.I)

# First match wins; the group is what the text reads as.
GROUPS = [
    ("arity", r"too many arguments|expected at most|missing argument|takes no argument|arguments? expected"),
    ("non-finite", r"finite|\bnan\b|\binf\b|infinit"),
    ("mask", r"bit mask|\bmask\b|\blayers?\b.*integer|integral"),
    ("range", r"\bin \[|within|beyond|\[-?[0-9.]+, |\bin \(|out of range|out_of_range|between|\bat most\b|\bat least\b|must be (>|<|non-?negative|"
              r"positive|greater|less|larger|smaller|below|above)|[<>]=? ?%|[<>]=? ?-?[0-9]|\bzero\b|\brange\b"),
    ("limit", r"exceeds|deeper than|more than|larger than|too many|too long|too deep|too large|\blimit|\bcap\b|nesting|maximum|at most|overflow"),
    ("path", r"\bpath|absolute|leaves the project|outside the project|\.\.|escapes|scheme|\burl\b|directory"),
    ("type", r"expected|must be true or false|must be an? [a-z]+|not tweenable|not an? [a-z]+ key|must be an? |must be (string|number|boolean|table|vector|integer)|not an? [A-Z]|receiver|"
             r"\btype\b|got %s|is not a |\.type\b|wrong kind|must be one of|one of:"),
    ("read-only", r"read-only|read only|readonly|cannot be (set|assigned|written)"),
    ("unknown", r"unknown|unknown_key|not found|not_found|no such|does not exist|missing|undefined|no [a-z]+ named|"
                r"not registered|unresolved"),
    ("state", r"freed|released|already|not running|not loaded|no current|before|after|while|during|busy|lost|"
              r"stale|in use|closed|not open|not started|still"),
    ("duplicate", r"duplicate|twice|conflict|ambiguous|taken"),
    ("io", r"could not|couldn't|cannot (open|read|write|create)|failed|failure|\[SDL\]|errno|strerror|i/o|"
           r"decode|parse|syntax|corrupt|truncated|checksum|unavailable|not available|unsupported|device|GPU"),
]
GROUPS = [(name, re.compile(rx, re.I)) for name, rx in GROUPS]


class Tok:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


STRING_PREFIX = re.compile(r'(?:u8|u|U|L)?R"([^ ()\\\t\n]{0,16})\(|(?:u8|u|U|L)?"')


def lex(src):
    """Tokens of a C++ source without comments or preprocessor lines; adjacent string literals are joined."""
    toks = []
    i, n, line = 0, len(src), 1
    at_line_start = True
    while i < n:
        c = src[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line (with its continuations) carries no refusal of its own.
            while i < n and src[i] != "\n":
                if src[i] == "\\" and i + 1 < n and src[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if src.startswith("//", i):
            while i < n and src[i] != "\n":
                i += 1
            continue
        if src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += src.count("\n", i, j)
            i = j
            continue
        m = STRING_PREFIX.match(src, i)
        if m and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == "_")):
            start_line = line
            if m.group(1) is not None:
                close = ")" + m.group(1) + '"'
                j = src.find(close, m.end())
                j = n if j < 0 else j
                text = src[m.end():j]
                end = j + len(close)
            else:
                j = m.end()
                buf = bytearray()
                while j < n and src[j] != '"':
                    if src[j] == "\\" and j + 1 < n:
                        esc = src[j + 1]
                        hexes = re.match(r"x([0-9A-Fa-f]{1,2})|u([0-9A-Fa-f]{4})|U([0-9A-Fa-f]{8})|([0-7]{1,3})",
                                         src[j + 1:j + 10])
                        if hexes and hexes.group(1):
                            buf.append(int(hexes.group(1), 16))
                        elif hexes and (hexes.group(2) or hexes.group(3)):
                            buf += chr(int(hexes.group(2) or hexes.group(3), 16)).encode("utf-8")
                        elif hexes and hexes.group(4):
                            buf.append(int(hexes.group(4), 8) & 0xFF)
                        else:
                            buf += {"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(esc, esc).encode("utf-8")
                            hexes = None
                        j += 1 + (len(hexes.group(0)) if hexes else 1)
                        continue
                    if src[j] == "\n":
                        break
                    buf += src[j].encode("utf-8")
                    j += 1
                text = buf.decode("utf-8", errors="replace")
                end = j + 1
            line += src.count("\n", i, end)
            i = end
            # A user-defined literal suffix ("..."sv) belongs to the literal.
            while i < n and (src[i].isalnum() or src[i] == "_"):
                i += 1
            if toks and toks[-1].kind == "str":
                toks[-1].text += text
            else:
                toks.append(Tok("str", text, start_line))
            continue
        if c == "'":
            j = i + 1
            while j < n and src[j] != "'":
                j += 2 if src[j] == "\\" else 1
            toks.append(Tok("chr", src[i:j + 1], line))
            i = j + 1
            continue
        if c.isalpha() or c == "_":
            j = i + 1
            while j < n and (src[j].isalnum() or src[j] == "_"):
                j += 1
            toks.append(Tok("id", src[i:j], line))
            i = j
            continue
        if c.isdigit():
            j = i + 1
            while j < n and (src[j].isalnum() or src[j] in "._'" or (src[j] in "+-" and src[j - 1] in "eEpP")):
                j += 1
            toks.append(Tok("num", src[i:j], line))
            i = j
            continue
        if src.startswith("::", i) or src.startswith("->", i):
            toks.append(Tok("op", src[i:i + 2], line))
            i += 2
            continue
        toks.append(Tok("op", c, line))
        i += 1
    return toks


def matching(toks, i):
    """Index of the bracket closing toks[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opener, closer, depth = toks[i].text, pairs[toks[i].text], 0
    for j in range(i, len(toks)):
        t = toks[j].text if toks[j].kind == "op" else None
        if t == opener:
            depth += 1
        elif t == closer:
            depth -= 1
            if depth == 0:
                return j
    return len(toks) - 1


def shown(toks):
    """The literals of a token run, with what is computed at run time shown as <...>."""
    parts, gap = [], False
    for t in toks:
        if t.kind == "str":
            if gap and parts:
                parts.append("<...>")
            parts.append(t.text)
            gap = False
        elif t.kind in ("id", "num") or (t.kind == "op" and t.text not in ",()+"):
            gap = True
    return parts


def group_of(text):
    text = text.replace("<...>", " ")
    for name, rx in GROUPS:
        if rx.search(text):
            return name
    return "other"


def is_code(text):
    return bool(CODE_LITERAL.match(text)) and not FILE_SUFFIX.search(text) and len(text) > 3


def statement_bounds(toks, i):
    """The run of tokens of the statement (or table row) holding toks[i]."""
    lo = i
    depth = 0
    while lo > 0:
        t = toks[lo - 1]
        if t.kind == "op":
            if t.text in ")]}":
                depth += 1
            elif t.text in "([{":
                if depth == 0 and t.text == "{":
                    break
                depth -= 1 if depth else 0
            elif t.text == ";" and depth == 0:
                break
        lo -= 1
    hi = i
    depth = 0
    while hi < len(toks) - 1:
        t = toks[hi + 1]
        if t.kind == "op":
            if t.text in "([{":
                depth += 1
            elif t.text in ")]}":
                if depth == 0 and t.text == "}":
                    break
                depth -= 1 if depth else 0
            elif t.text == ";" and depth == 0:
                break
        hi += 1
    return lo, hi


def scan_file(path, rel):
    toks = lex(path.read_text(encoding="utf-8", errors="replace"))
    rows, used = [], set()

    def add(kind, line, code, texts, span):
        text = " | ".join(t.replace("\n", "\\n").replace("\t", "\\t") for t in texts)
        rows.append({"file": rel, "line": line, "kind": kind, "code": code, "text": text,
                     "group": group_of(code + " " + text)})
        used.update(span)

    for i, t in enumerate(toks):
        if t.kind != "id":
            continue
        nxt = toks[i + 1] if i + 1 < len(toks) else None
        prev = toks[i - 1] if i > 0 else None
        if t.text == "throw" and nxt is not None:
            _, hi = statement_bounds(toks, i)
            span = range(i, hi + 1)
            texts = shown(toks[i + 1:hi + 1])
            if texts:
                codes = [x for x in texts if is_code(x)]
                add("raise", t.line, codes[0] if codes else "", [x for x in texts if x not in codes], span)
            continue
        if nxt is None or nxt.text != "(" or (prev is not None and prev.text in (".", "->") and t.text in RAISE_CALLS):
            continue
        if prev is not None and prev.kind == "id" and prev.text not in ("return", "else", "throw", "co_return"):
            continue  # a declaration or definition of the helper itself
        if t.text in FINITE_CHECK_CALLS:
            close = matching(toks, i + 1)
            # A subject built at run time (a member's qualified name) shows as <...>.
            subjects = [x for x in shown(toks[i + 2:close]) if x != "<...>"] or ["<...>"]
            add("raise", t.line, "", [" ".join(subjects) + " must be a finite number (got %f)"], range(i, close + 1))
            continue
        kind = "raise" if t.text in RAISE_CALLS else "log" if LOG_CALL.match(t.text) else None
        if kind is None:
            continue
        close = matching(toks, i + 1)
        texts = shown(toks[i + 2:close])
        codes = [x for x in texts if is_code(x)]
        if not texts and kind == "log":
            continue  # a line built elsewhere: its code row names it
        add(kind, t.line, codes[0] if codes else "", [x for x in texts if x not in codes] or ["<...>"],
            range(i, close + 1))

    for i, t in enumerate(toks):
        if (t.kind != "id" or t.text not in VALUE_CHECK_KINDS or i < 2 or toks[i - 1].text != "::"
                or toks[i - 2].text != "ValueCheck" or (i > 2 and toks[i - 3].text == "case")):
            continue
        lo, hi = statement_bounds(toks, i)
        texts = [x for x in shown(toks[lo:hi + 1]) if x not in ("<...>", "")]
        if not texts:
            continue  # a record filled in at run time
        group, test = VALUE_CHECK_KINDS[t.text]
        rows.append({"file": rel, "line": t.line, "kind": "raise", "code": "",
                     "text": " | ".join(texts) + " (value check: " + test + ")", "group": group})
        used.update(j for j in range(lo, hi + 1) if toks[j].kind == "str")

    for i, t in enumerate(toks):
        if t.kind != "str" or i in used or not is_code(t.text):
            continue
        lo, hi = statement_bounds(toks, i)
        run = toks[lo:hi + 1]
        context = any((x.kind == "id" and CODE_CONTEXT.search(x.text)) or (x.kind == "str" and x.text == "code")
                      for x in run)
        if not context:
            continue
        texts = [x for x in shown(run) if x != t.text and not is_code(x) and x not in ("code", "message", "hint",
                                                                                         "key", "fix", "file",
                                                                                         "severity", "error",
                                                                                         "warning", "path")]
        add("code", t.line, t.text, texts, [j for j in range(lo, hi + 1) if toks[j].kind == "str"
                                            and (toks[j].text == t.text or not is_code(toks[j].text))])

    for i, t in enumerate(toks):
        if t.kind != "str" or i in used or not REFUSAL_WORDS.search(t.text) or len(t.text.split()) < 2:
            continue
        add("text", t.line, "", [t.text], [i])
    rows.sort(key=lambda r: r["line"])
    return rows


def collect(root):
    rows = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            rows.extend(scan_file(path, path.relative_to(root).as_posix()))
    return rows


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="List every refusal in src/ (script errors, exceptions, logged errors and warnings, "
                    "diagnostic codes, message formats) with its file:line. Needs python3 only.",
        epilog="Rows: file:line, kind (raise, log, code, text), group, code, text. Groups: "
               + ", ".join(name for name, _ in GROUPS) + ", other.")
    ap.add_argument("--root", type=pathlib.Path, default=ROOT, help="the checkout to read (default: this one)")
    ap.add_argument("--kind", action="append", choices=["raise", "log", "code", "text"],
                    help="only rows of this kind (repeatable)")
    ap.add_argument("--group", action="append", help="only rows of this group (repeatable)")
    ap.add_argument("--under", help="only files under this folder of src/ (e.g. src/script)")
    ap.add_argument("--grep", help="only rows whose code or text matches this regular expression")
    ap.add_argument("--summary", action="store_true", help="print counts by group and kind instead of rows")
    ap.add_argument("--json", action="store_true", help="print the rows as JSON lines")
    args = ap.parse_args(argv)

    rows = collect(args.root)
    if args.kind:
        rows = [r for r in rows if r["kind"] in args.kind]
    if args.group:
        rows = [r for r in rows if r["group"] in args.group]
    if args.under:
        rows = [r for r in rows if r["file"].startswith(args.under.rstrip("/") + "/")]
    if args.grep:
        rx = re.compile(args.grep, re.I)
        rows = [r for r in rows if rx.search(r["code"]) or rx.search(r["text"])]

    if args.summary:
        table = collections.Counter((r["group"], r["kind"]) for r in rows)
        kinds = ["raise", "log", "code", "text"]
        groups = sorted({g for g, _ in table}, key=lambda g: -sum(table[(g, k)] for k in kinds))
        print(f"{'group':<12}" + "".join(f"{k:>7}" for k in kinds) + f"{'all':>7}")
        for g in groups:
            counts = [table[(g, k)] for k in kinds]
            print(f"{g:<12}" + "".join(f"{c:>7}" for c in counts) + f"{sum(counts):>7}")
        totals = [sum(table[(g, k)] for g in groups) for k in kinds]
        print(f"{'all':<12}" + "".join(f"{c:>7}" for c in totals) + f"{sum(totals):>7}")
        return 0
    out = sys.stdout
    for r in rows:
        if args.json:
            out.write(json.dumps(r, ensure_ascii=False) + "\n")
        else:
            out.write(f"{r['file']}:{r['line']}\t{r['kind']}\t{r['group']}\t{r['code']}\t{r['text']}\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        sys.exit(0)
