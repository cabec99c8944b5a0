#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic code-like text corpus with CR LF line ends.

Usage: make_corpus.py OUT [SIZE_BYTES]

The text looks like source code: lines of about 40 bytes, indented by tabs in
some stretches and by runs of 4 or 8 spaces in others, trailing comments
aligned with tabs or spaces, whole comment lines and blank lines. The same
seed gives the same bytes on every run.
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


def comment_text(rnd, words):
    return " ".join(WORDS[int(rnd.random() * len(WORDS))] for _ in range(words))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_corpus.py OUT [SIZE_BYTES]")
    out_name = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) == 3 else DEFAULT_SIZE
    rnd = random.Random(SEED)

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
            chunk.append(line)
            chunk_size += len(line)
            if chunk_size >= 1 << 20:
                data = "".join(chunk).encode("ascii")
                out.write(data)
                written += len(data)
                chunk = []
                chunk_size = 0
        data = "".join(chunk).encode("ascii")
        out.write(data[: size - written])


if __name__ == "__main__":
    main()
