#!/usr/bin/env python3
"""Writes docs/library.md from the header comments of lib/*.tvx and
lib/fat16/*.tvx and the cycle counts in bench/lib_cycles.txt.

usage: scripts/library_doc.py [--stdout] [--lib DIR] [--cycles FILE]
(default: writes docs/library.md from lib/ and bench/lib_cycles.txt)

What it reads from a library file:
- The header: the comment lines at the top of the file. Its first line is
  "// FILE: title". A routine entry is a line "//   NAME ( PARAMS )" or
  "//   NAME" (three blanks, a name starting with lib_); the parameters may go
  on over more lines up to the closing bracket. The text after the
  signature and the lines indented further below it describe the routine;
  entries without text of their own share the text of the next entry.
  In an entry's text, lines "Example: CODE" are lines of its example (a
  program fragment; the page puts the file's includes before it). Other
  paragraphs of the header are the file's description.
- "// Needs: FILE ..." in the header: library files to include before this
  one in examples.
- The FUNC lines: each FUNC whose name starts with lib_ is a public routine
  and must have an entry in the header (else this script fails). The
  parameters' types and directions come from the FUNC line: {TYPE name}
  is a copy of its own, a bare name a variable declared in the library;
  io: marks a parameter copied in and back, out: one copied back only.
- The zero page a routine uses: the $XX operands (two hex digits, not
  immediate) and the variables placed with "@ $XX" that its code, the code
  of the routines it calls and the assembler subroutines it JSRs to name.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, "lib")
CYCLES = os.path.join(ROOT, "bench", "lib_cycles.txt")


class Fail(Exception):
    pass


def lib_files():
    files = sorted(f for f in os.listdir(LIB) if f.endswith(".tvx"))
    if os.path.isdir(os.path.join(LIB, "fat16")):
        files += sorted("fat16/" + f for f in os.listdir(os.path.join(LIB, "fat16")) if f.endswith(".tvx"))
    return files


def read(name):
    with open(os.path.join(LIB, name), encoding="utf-8") as f:
        return f.read().split("\n")


def header_lines(lines):
    out = []
    for line in lines:
        if not line.startswith("//"):
            break
        out.append(line[2:])
    return out


ENTRY = re.compile(r"^   (lib_\w+)(.*)$")


def parse_header(name, header):
    """Returns (title, paragraphs, entries, needs); entries: list of
    {names, sigs, text, example}."""
    first = header[0].strip() if header else ""
    if not first.startswith(name + ":"):
        raise Fail(f"lib/{name}: the first line must be \"// {name}: title\"")
    title = first[len(name) + 1:].strip()
    k = 1
    while k < len(header) and header[k].strip():
        title += " " + header[k].strip()
        k += 1
    paragraphs, entries, needs = [], [], []
    para, group = [], None  # group: entries waiting for their text
    while k < len(header):
        line = header[k]
        m = ENTRY.match(line)
        if m:
            if para:
                paragraphs.append(para)
                para = []
            sig = m.group(1) + m.group(2)
            depth = sig.count("(") - sig.count(")")
            while depth > 0 and k + 1 < len(header):
                k += 1
                sig += " " + header[k].strip()
                depth = sig.count("(") - sig.count(")")
            # The signature ends at the closing bracket, or after the name.
            close = sig.find(")")
            if "(" in sig.split()[0] or (len(sig.split()) > 1 and sig.split()[1] == "("):
                signature, rest = sig[:close + 1], sig[close + 1:]
            else:
                signature, rest = m.group(1), sig[len(m.group(1)):]
            text = [rest.strip()] if rest.strip() else []
            while k + 1 < len(header) and header[k + 1].startswith("    ") and not ENTRY.match(header[k + 1]):
                k += 1
                text.append(header[k].strip())
            if group is None or group["text"]:
                group = {"names": [], "sigs": [], "text": [], "example": []}
                entries.append(group)
            group["names"].append(m.group(1))
            group["sigs"].append(" ".join(signature.split()))
            for t in text:
                if t.startswith("Example:"):
                    group["example"].append(t[len("Example:"):].strip())
                else:
                    group["text"].append(t)
        elif line.strip().startswith("Needs:"):
            needs += line.strip()[len("Needs:"):].split()
        elif line.strip() == "":
            if para:
                paragraphs.append(para)
                para = []
        else:
            para.append(line)
        k += 1
    if para:
        paragraphs.append(para)
    return title, paragraphs, entries, needs


FUNC = re.compile(r"^FUNC\s+(\w+)\s*(?:\((.*)\))?\s*$")
DECL = re.compile(r"^(BYTE|WORD)\s+(\w+)(?:\s*@\s*(\S+))?")


def declarations(all_lines):
    """name -> (type, zero page address or None), over all library files."""
    decls, defines = {}, {}
    for lines in all_lines.values():
        for line in lines:
            m = re.match(r"^#DEFINE\s+(\w+)\s*=?\s*\$?(\$[0-9A-Fa-f]+)\s*$", line)
            if m:
                defines[m.group(1)] = m.group(2)
    for lines in all_lines.values():
        for line in lines:
            m = DECL.match(line)
            if m and m.group(2) != "CONST":
                at = m.group(3)
                if at in defines:
                    at = defines[at]
                zp = None
                if at and re.fullmatch(r"\$[0-9A-Fa-f]{2}", at):
                    zp = int(at[1:], 16)
                decls[m.group(2)] = (m.group(1), zp)
    return decls


def parse_params(text, decls):
    params = []
    for m in re.finditer(r"(io:|out:)?(\{\s*(BYTE|WORD)\s+(\w+)\s*\}|(\w+))", text or ""):
        direction = {"io:": "in and out", "out:": "out"}.get(m.group(1), "in")
        if m.group(3):
            params.append((m.group(4), m.group(3), direction, "own copy"))
        else:
            name = m.group(5)
            if name not in decls:
                raise Fail(f"parameter {name}: no BYTE or WORD declaration in lib/")
            params.append((name, decls[name][0], direction, "library variable"))
    return params


def bodies(all_lines):
    """FUNC name -> its lines; assembler label -> lines up to its rts or
    jmp; ACME macro -> its body. A name defined more than once (in #IFDEF
    variants) gets the lines of all its definitions."""
    funcs, labels = {}, {}
    for lines in all_lines.values():
        for k, line in enumerate(lines):
            m = FUNC.match(line)
            if m:
                end = k + 1
                while end < len(lines) and not lines[end].startswith("FEND"):
                    end += 1
                funcs.setdefault(m.group(1), []).extend([line] + lines[k + 1:end])
            m = re.match(r"^\s*!macro\s+(\w+)", line)
            if m:
                end = k + 1
                while end < len(lines) and not lines[end].strip().startswith("}"):
                    end += 1
                labels[m.group(1)] = lines[k + 1:end]
                continue
            m = re.match(r"^(lib_\w+)\s*$", line)
            if m:
                # A label defined in two #IFDEF variants counts with both.
                end = k + 1
                while end < len(lines) and not re.match(r"^\s+(rts|rti|jmp)\b|^FEND", lines[end]):
                    end += 1
                labels.setdefault(m.group(1), []).extend(lines[k + 1:end + 1])
    return funcs, labels


def zero_page(name, funcs, labels, decls):
    seen, todo, zp = set(), [name], set()
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.add(n)
        for line in funcs.get(n, labels.get(n, [])):
            code = line.split(";")[0].split("//")[0]
            if re.match(r"^\s*!(8|16|fill|pet|scr|text|byte|word)\b", code):
                continue  # data, not an operand
            for m in re.finditer(r"(?<![#\w+\-*<>])(\(?)\$([0-9A-Fa-f]{2})\b(?![0-9A-Fa-f])", code):
                at = int(m.group(2), 16)
                zp.add(at)
                if m.group(1):  # (zp),y and (zp,x) read a pointer: two bytes
                    zp.add((at + 1) & 0xFF)
            for word in re.findall(r"\b\w+\b", code):
                if word in decls and decls[word][1] is not None:
                    base = decls[word][1]
                    zp.update(range(base, base + (2 if decls[word][0] == "WORD" else 1)))
                if word != n and (word in funcs or word in labels):
                    todo.append(word)
    return zp


def ranges(zp):
    out, items = [], sorted(zp)
    k = 0
    while k < len(items):
        j = k
        while j + 1 < len(items) and items[j + 1] == items[j] + 1:
            j += 1
        out.append(f"${items[k]:02X}" if j == k else f"${items[k]:02X}-${items[j]:02X}")
        k = j + 1
    return ", ".join(out)


def read_cycles():
    """(the line naming the measured version, {row name: (cycles, per, worst)})."""
    version, rows = "", {}
    with open(CYCLES, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                if "measured" in line:
                    version = line.lstrip("# ").strip()
                continue
            if not line.startswith("lib_"):
                continue
            fields = re.split(r"\s{2,}", line.strip())
            worst = re.sub(r"\s+(ok|MISSED)$", "", fields[4]) if len(fields) > 4 else ""
            rows[fields[0]] = (fields[1], fields[3], worst)
    return version, rows


def cycles_text(name, rows):
    parts = []
    for row, (cycles, per, worst) in rows.items():
        if re.split(r"[+, ]", row)[0] != name and not row.startswith(name.rsplit("_", 1)[0] + "_malloc+" + name.rsplit("_", 1)[1]):
            continue
        cycles = cycles[:-2] if cycles.endswith(".0") else cycles
        if row == name:
            parts.append(f"{cycles} per {per} (worst case: {worst})")
        else:
            what = row.replace("lib_mem_", "").replace("+", " and ")
            parts.append(f"{cycles} per {what} (worst case: {worst})")
    return "; ".join(parts)


def render_paragraph(lines, w):
    """Indented lines become a text block, "- " lines list items, the rest
    flowing text."""
    k = 0
    while k < len(lines):
        if lines[k].startswith("  "):
            block = []
            while k < len(lines) and lines[k].startswith("  "):
                block.append(lines[k][2:])
                k += 1
            w("```text")
            w("\n".join(block))
            w("```")
        else:
            items = []
            while k < len(lines) and not lines[k].startswith("  "):
                line = lines[k].strip()
                if line.startswith("- ") or not items:
                    items.append(line)
                else:
                    items[-1] += " " + line
                k += 1
            if items[0].startswith("- ") or len(items) > 1:
                for item in items:
                    w(item)
            else:
                w(items[0])
        w("")


def sentence(text):
    """The text with a capital first letter and a full stop."""
    if not text:
        return text
    text = text[0].upper() + text[1:]
    return text if text.endswith((".", ")", ":")) else text + "."


def call_form(name, params):
    if not params:
        return name
    return f"{name}({', '.join(p[0] for p in params)})"


def generate():
    files = lib_files()
    all_lines = {f: read(f) for f in files}
    decls = declarations(all_lines)
    funcs, labels = bodies(all_lines)
    version, rows = read_cycles()
    out = []
    w = out.append
    w("# The standard library")
    w("")
    w("<!-- Made by scripts/library_doc.py from the header comments of lib/ and")
    w("     bench/lib_cycles.txt; edit those, not this page. -->")
    w("")
    w("Programs include library files with angle brackets, `#INCLUDE <cbmiolib.tvx>`.")
    w("The files are built into tevix (`TVXLIBPATH=DIR` reads them from `DIR`")
    w("instead); each can be included anywhere and more than once.")
    w("")
    w("How to read a routine's entry:")
    w("")
    w("- **Call**: a routine with parameters is called with its arguments in")
    w("  brackets, one without by its name alone. An argument is a variable, a")
    w("  number or a string constant (which passes its address).")
    w("- **Parameters**: *in* is copied into the routine at the call, *out* is")
    w("  copied back into the caller's variable when it returns, *in and out*")
    w("  both. An *own copy* parameter belongs to the routine; a *library")
    w("  variable* is a variable of the library file that the argument is copied")
    w("  into (and that keeps its value after the call).")
    w("- **Zero page**: the zero-page bytes the routine's code, and the code of")
    w("  the routines it calls, reads or writes. Keep your own zero-page")
    w("  variables out of them.")
    w("- **Registers**: no routine keeps A, X, Y or the flags; all of them may be")
    w("  changed by any call.")
    w(f"- **Cycles**: measured by `build/lib_bench` in the simulator, the call")
    w(f"  with its argument copying included ({version}). Routines that print")
    w("  are measured without the ROM's printing. Only the routines the")
    w("  benchmark covers have a figure.")
    w("")
    w("## Files")
    w("")
    parsed = {}
    for f in files:
        parsed[f] = parse_header(f, header_lines(all_lines[f]))
        w(f"- [`{f}`](#{re.sub(r'[^a-z0-9-]', '', f.replace('/', '').replace('.', '').lower())}): {parsed[f][0]}")
    w("")
    for f in files:
        title, paragraphs, entries, needs = parsed[f]
        public = []
        for line in all_lines[f]:
            m = FUNC.match(line)
            if m and m.group(1).startswith("lib_") and m.group(1) not in [p[0] for p in public]:
                public.append((m.group(1), m.group(2)))
        documented = {n for e in entries for n in e["names"]}
        for n, _ in public:
            if n not in documented:
                raise Fail(f"lib/{f}: the routine {n} has no entry in the header comment")
        for n in documented:
            if n not in [p[0] for p in public]:
                raise Fail(f"lib/{f}: the header describes {n}, which is not a FUNC of the file")
        w(f"## `{f}`")
        w("")
        w(title[0].upper() + title[1:])
        w("")
        for p in paragraphs:
            render_paragraph(p, w)
        sigs = {n: s for n, s in public}
        for e in entries:
            for n in e["names"]:
                params = parse_params(sigs[n], decls)
                w(f"### `{n}`")
                w("")
                w("```text")
                w(call_form(n, params))
                w("```")
                w("")
            if len(e["names"]) > 1:
                w("(" + ", ".join(f"`{n}`" for n in e["names"]) + " together.)")
                w("")
            w(sentence(" ".join(e["text"])))
            w("")
            for n in e["names"]:
                params = parse_params(sigs[n], decls)
                label = f"`{n}` " if len(e["names"]) > 1 else ""
                if params:
                    w(f"{label}Parameters:")
                    w("")
                    w("| Parameter | Type | Direction | Kind |")
                    w("|---|---|---|---|")
                    for p in params:
                        w(f"| `{p[0]}` | {p[1]} | {p[2]} | {p[3]} |")
                    w("")
                zp = ranges(zero_page(n, funcs, labels, decls))
                w(f"{label}Zero page: {zp if zp else 'none'}. Registers: A, X, Y and the flags are changed.")
                cyc = cycles_text(n, rows)
                if cyc:
                    w(f"Cycles: {cyc}.")
                w("")
            if e["example"]:
                w("Example:")
                w("")
                w("```tvx fragment")
                for need in needs:
                    w(f"#INCLUDE <{need}>")
                w(f"#INCLUDE <{f}>")
                w("\n".join(e["example"]))
                w("```")
                w("")
    return "\n".join(out).rstrip("\n") + "\n"


def main():
    global LIB, CYCLES
    args = sys.argv[1:]
    for flag in ("--lib", "--cycles"):
        if flag in args:
            at = args.index(flag)
            if at + 1 >= len(args):
                print(f"library_doc.py: {flag} needs a value", file=sys.stderr)
                return 2
            if flag == "--lib":
                LIB = args[at + 1]
            else:
                CYCLES = args[at + 1]
    try:
        text = generate()
    except Fail as e:
        print(f"library_doc.py: {e}", file=sys.stderr)
        return 1
    if "--stdout" in sys.argv[1:]:
        sys.stdout.write(text)
    else:
        with open(os.path.join(ROOT, "docs", "library.md"), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
