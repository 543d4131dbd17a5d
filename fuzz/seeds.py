#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a directory.

usage: seeds.py TARGET OUTDIR

pipeline: the .tvx files of the project (library, examples, golden tests) and
          the program texts written as string literals in the C++ tests;
starlark: the reference scripts in ../shared/third_party/starlark, the script
          literals of the interpreter's tests and the SCRIPT blocks of the
          pipeline seeds;
sim:      .prg files made by build/tevix from the pipeline seeds that build,
          a few hand-made programs and the 6502 functional test image.
"""
import glob
import hashlib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.join(os.path.dirname(ROOT), "shared")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# Adjacent literals ("a" "b") form one text.
ADJACENT = re.compile(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+')


def cpp_texts(paths):
    """The string literals (joined where adjacent) of C++ files that hold a line feed."""
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            src = f.read()
        for run in ADJACENT.finditer(src):
            raw = "".join(LITERAL.findall(run.group(0)))
            if "\\n" not in raw:
                continue
            try:
                yield raw.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1", "replace")
            except (UnicodeDecodeError, UnicodeEncodeError):
                continue


# Texts that build values of many megabytes on purpose (the interpreter's
# limit tests) take seconds each under the fuzzer's instrumentation.
HUGE = re.compile(rb"<<\s*(2\d|[3-9]\d)|\d{7,}")


def files(pattern):
    for path in sorted(glob.glob(os.path.join(ROOT, pattern), recursive=True)):
        with open(path, "rb") as f:
            yield f.read()


def pipeline_seeds():
    yield from files("lib/**/*.tvx")
    yield from files("examples/*.tvx")
    yield from files("tests/**/*.tvx")
    tests = glob.glob(os.path.join(ROOT, "src/*/*_test.cpp")) + glob.glob(os.path.join(ROOT, "tests/**/*.cpp"), recursive=True)
    tests = [t for t in tests if "/starlark/" not in t]
    for text in cpp_texts(sorted(tests)):
        if not HUGE.search(text):
            yield text


def script_blocks(text):
    block = None
    for line in text.split(b"\n"):
        word = line.split()[0] if line.split() else b""
        if block is not None:
            if word == b"ENDSCRIPT":
                yield b"\n".join(block) + b"\n"
                block = None
            else:
                block.append(line)
        elif word == b"SCRIPT":
            block = []


def starlark_seeds():
    for path in sorted(glob.glob(os.path.join(SHARED, "third_party/starlark/**/*.star"), recursive=True)):
        with open(path, "rb") as f:
            yield f.read()
    for text in cpp_texts(sorted(glob.glob(os.path.join(ROOT, "src/starlark/*_test.cpp")))):
        if not HUGE.search(text):
            yield text
    for text in pipeline_seeds():
        yield from script_blocks(text)


def basic_sys(code):
    """A program at $0801: the BASIC line 10 SYS 2061 and then `code`."""
    basic = bytes([0x0B, 0x08, 0x0A, 0x00, 0x9E]) + b"2061" + bytes([0, 0, 0])
    return bytes([0x01, 0x08]) + basic + code


def programs():
    """Program files: hand-made ones, the 6502 functional test image, and
    those build/tevix makes from the pipeline seeds and the examples."""
    # Prints HI through CHROUT, reads a key with CHRIN, returns.
    yield basic_sys(bytes([0xA9, 0x48, 0x20, 0xD2, 0xFF, 0xA9, 0x49, 0x20, 0xD2, 0xFF, 0x20, 0xCF, 0xFF, 0x60]))
    # A loop over memory with indexed stores, then BRK.
    yield basic_sys(bytes([0xA2, 0x00, 0x8A, 0x9D, 0x00, 0xC0, 0xE8, 0xD0, 0xF9, 0x00]))
    # Decimal-mode arithmetic and a JSR into the KERNAL's clear screen.
    yield bytes([0x00, 0xC0, 0xF8, 0x18, 0xA9, 0x19, 0x69, 0x28, 0xD8, 0x20, 0x44, 0xE5, 0x60])
    image = os.path.join(SHARED, "third_party/6502_functional_tests/6502_functional_test.bin")
    if os.path.exists(image):
        with open(image, "rb") as f:
            yield bytes([0x00, 0x04]) + f.read()[0x400:]
    tevix = os.path.join(ROOT, "build/tevix")
    if not os.path.exists(tevix):
        return
    with tempfile.TemporaryDirectory() as tmp:
        for n, text in enumerate(list(files("examples/*.tvx")) + list(pipeline_seeds())):
            if b"%%" in text:
                continue
            if b"c64start" not in text:
                text = b"#INCLUDE <c64start.tvx>\n" + text
            src = os.path.join(tmp, "p%d.tvx" % n)
            with open(src, "wb") as f:
                f.write(text)
            r = subprocess.run([tevix, "build", "-i", src], cwd=tmp, capture_output=True)
            prg = os.path.join(tmp, "p%d.prg" % n)
            if r.returncode == 0 and os.path.exists(prg):
                with open(prg, "rb") as f:
                    yield f.read()


def card_image():
    """The first 64 KiB of a FAT16 card image holding README.TXT (boot
    sector, FATs and root directory), or None without mkfs.fat and mcopy."""
    with tempfile.TemporaryDirectory() as tmp:
        img = os.path.join(tmp, "card.img")
        txt = os.path.join(tmp, "README.TXT")
        with open(txt, "w") as f:
            f.write("HELLO FROM THE CARD\n")
        try:
            subprocess.run(["mkfs.fat", "-F", "16", "-C", img, "16384"], check=True, capture_output=True)
            subprocess.run(["mcopy", "-i", img, txt, "::README.TXT"], check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            return None
        with open(img, "rb") as f:
            return f.read(65536)


def sim_seeds():
    """Inputs of fuzz_sim: program length (2 bytes), program, card part."""
    card = card_image()
    for prg in programs():
        head = bytes([len(prg) & 0xFF, len(prg) >> 8 & 0xFF])
        if len(prg) > 0xFFFF:
            continue
        yield head + prg
        if card is not None:
            yield head + prg + b"\x00" + card


def lsp_seeds():
    # Programs as documents, and a session of framed messages.
    yield from files("examples/*.tvx")
    yield from files("editors/**/*.tvx")
    yield from files("lib/*.tvx")
    msgs = [
        b'{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///x.tvx"},"position":{"line":0,"character":1}}}',
        b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///x.tvx","languageId":"tevix","version":1,"text":"BYTE x\\nx = 1\\n"}}}',
        b'{"jsonrpc":"2.0","id":3,"method":"shutdown"}',
    ]
    yield b"".join(b"Content-Length: %d\r\n\r\n%s" % (len(m), m) for m in msgs)


def main():
    target, outdir = sys.argv[1], sys.argv[2]
    seeds = {"pipeline": pipeline_seeds, "starlark": starlark_seeds, "sim": sim_seeds, "lsp": lsp_seeds}[target]()
    os.makedirs(outdir, exist_ok=True)
    count = 0
    for data in seeds:
        name = hashlib.sha1(data).hexdigest()
        path = os.path.join(outdir, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            count += 1
    print("%d seeds for %s in %s" % (count, target, outdir))


if __name__ == "__main__":
    main()
