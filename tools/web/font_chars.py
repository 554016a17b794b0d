#!/usr/bin/env python3
"""Prints every character the game can show: printable ASCII plus each non-ASCII character found
in the string literals of the sources, so the page's font can be cut down to just these."""
import pathlib
import re
import sys

LITERAL = re.compile(r'(?:u8)?"((?:[^"\\\n]|\\.)*)"')
ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")

chars = {chr(c) for c in range(0x20, 0x7F)}
chars.update("，。！？：；、（）《》“”‘’…—·「」")  # punctuation text may be put together with
for path in sorted(ROOT.rglob("*")):
    if path.suffix not in (".cpp", ".h"):
        continue
    for literal in LITERAL.findall(path.read_text(encoding="utf-8", errors="replace")):
        chars.update(c for c in literal if ord(c) > 0x7F and c != "\ufffd")
sys.stdout.write("".join(sorted(chars)))
