#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic code-like text corpus with CR LF line ends.

Usage: make_corpus.py [--utf8] OUT [SIZE_BYTES]

The text looks like source code: lines of about 40 bytes, indented by tabs in
some stretches and by runs of 4 or 8 spaces in others, trailing comments
aligned with tabs or spaces, whole comment lines and blank lines. The same
seed gives the same bytes on every run.

With --utf8 the same text is written in UTF-8 with letters of other
alphabets in it: about one character in ten (counting each UTF-8 character
as one) is then a multi-byte one, of two, three or four bytes, wide
characters and combining marks among them.
"""

import random
import sys

SEED = 20240611
DEFAULT_SIZE = 50 * 1000 * 1000

NAMES = ["Count", "Index", "Value", "Table", "Buffer", "Column", "Next", "Size",
         "Result", "Line", "Stop", "Pending", "Room", "Byte", "Offset", "Total"]
CALLS = ["Read", "Write", "Find", "Update", "Reset", "Convert", "Check", "Copy"]
WORDS = ["the", "next", "stop", "keeps", "this", "line", "short", "when", "a",
         "tab", "moves", "to", "column", "buffer", "is", "full", "again", "note"]


def statement(rnd):
    """One code statement, without indentation."""
    kind = rnd.random()
    a = NAMES[int(rnd.random() * len(NAMES))]
    b = NAMES[int(rnd.random() * len(NAMES))]
    c = NAMES[int(rnd.random() * len(NAMES))]
    f = CALLS[int(rnd.random() * len(CALLS))]
    if kind < 0.30:
        return f"{a} = {f}({b}, {c} + {int(rnd.random() * 100)});"
    if kind < 0.50:
        return f"if ({a} != {b}) {{"
    if kind < 0.60:
        return "}"
    if kind < 0.75:
        return f"{a} += {b} * {c} - {int(rnd.random() * 16)};"
    if kind < 0.85:
        return f"return {f}({a});"
    return f"for ({a} = 0; {a} < {b}; ++{a}) {{"


# Letters that stand in for ASCII ones in the UTF-8 corpus: accented Latin
# (2 bytes, one column), a combining acute (2 bytes, no column), Greek and
# Cyrillic (2 bytes), the euro sign and a dash (3 bytes), CJK (3 bytes, two
# columns) and an emoji (4 bytes, two columns).
FOREIGN = ["\u00e9", "\u00fc", "\u00df", "e\u0301", "\u03bb", "\u0436", "\u20ac",
           "\u2014", "\u65e5", "\u672c", "\u8a9e", "\U0001f600"]
# The share of the ASCII letters replaced, so that about 10% of the
# characters are multi-byte.
FOREIGN_SHARE = 0.212


def to_utf8(rnd, line):
    """The line with some of its letters replaced by FOREIGN ones."""
    return "".join(FOREIGN[int(rnd.random() * len(FOREIGN))]
                   if c.isalpha() and rnd.random() < FOREIGN_SHARE else c for c in line)


def comment_text(rnd, words):
    return " ".join(WORDS[int(rnd.random() * len(WORDS))] for _ in range(words))


def main():
    args = sys.argv[1:]
    utf8 = args[:1] == ["--utf8"]
    if utf8:
        args = args[1:]
    if len(args) not in (1, 2):
        sys.exit("usage: make_corpus.py [--utf8] OUT [SIZE_BYTES]")
    out_name = args[0]
    size = int(args[1]) if len(args) == 2 else DEFAULT_SIZE
    rnd = random.Random(SEED)
    # A generator of its own, so that the text is the same with --utf8.
    foreign = random.Random(SEED + 1)
    encoding = "utf-8" if utf8 else "ascii"

    written = 0
    depth = 1
    style = "tab"  # "tab", "space4" or "space8": indentation of the current stretch
    lines_left = 0
    with open(out_name, "wb") as out:
        chunk = []
        chunk_size = 0
        while written + chunk_size < size:
            if lines_left == 0:
                # A new stretch of lines, as if another source file began.
                pick = rnd.random()
                style = "tab" if pick < 0.5 else ("space4" if pick < 0.8 else "space8")
                lines_left = 50 + int(rnd.random() * 300)
                depth = 1
            lines_left -= 1

            step = rnd.random()
            if step < 0.2 and depth < 5:
                depth += 1
            elif step < 0.4 and depth > 0:
                depth -= 1
            if style == "tab":
                indent = "\t" * depth
            else:
                indent = " " * (depth * (4 if style == "space4" else 8))

            kind = rnd.random()
            if kind < 0.08:
                line = ""  # blank line
            elif kind < 0.20:
                line = indent + "// " + comment_text(rnd, 4 + int(rnd.random() * 6))
            else:
                line = indent + statement(rnd)
                if rnd.random() < 0.3:
                    # A trailing comment aligned at the next stop or two.
                    gap = "\t" * (1 + int(rnd.random() * 2)) if style == "tab" else "  "
                    line += gap + "// " + comment_text(rnd, 1 + int(rnd.random() * 4))
            line += "\r\n"
            if utf8:
                line = to_utf8(foreign, line)
            chunk.append(line)
            chunk_size += len(line.encode(encoding))
            if chunk_size >= 1 << 20:
                data = "".join(chunk).encode(encoding)
                out.write(data)
                written += len(data)
                chunk = []
                chunk_size = 0
        data = "".join(chunk).encode(encoding)
        out.write(data[: size - written])


if __name__ == "__main__":
    main()
