#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic text that is almost all Chinese characters.

Usage: make_cjk_text.py OUT [SIZE_BYTES]

Lines of one to four runs of CJK ideographs (three bytes each in UTF-8,
two columns wide), each run after none, one or two tabs, with a short ASCII
tail after two spaces now and then, and LF line ends. The ideographs are
3000 different ones drawn in Zipf frequencies (the k-th most common one
1/k as often as the most common), as in Chinese or Japanese prose, so that
more characters are in use than a small table of recent ones holds. The
same seed gives the same bytes on every run.
"""

import random
import sys

SEED = 20261213
DEFAULT_SIZE = 5 * 1000 * 1000
DISTINCT = 3000


def main():
    args = sys.argv[1:]
    if not 1 <= len(args) <= 2:
        sys.exit("usage: make_cjk_text.py OUT [SIZE_BYTES]")
    size = int(args[1]) if len(args) == 2 else DEFAULT_SIZE
    rnd = random.Random(SEED)
    chars = [chr(0x4E00 + 7 * k) for k in range(DISTINCT)]
    weights = [1 / (k + 1) for k in range(DISTINCT)]
    lines = []
    written = 0
    while written < size:
        line = []
        for _ in range(rnd.randint(1, 4)):
            line.append("\t" * rnd.randint(0, 2))
            line.append("".join(rnd.choices(chars, weights, k=rnd.randint(2, 12))))
            if rnd.random() < 0.5:
                line.append("  abc x=1;")
        text = "".join(line) + "\n"
        lines.append(text)
        written += len(text.encode("utf-8"))
    with open(args[0], "w", encoding="utf-8", newline="") as out:
        out.write("".join(lines))


if __name__ == "__main__":
    main()
