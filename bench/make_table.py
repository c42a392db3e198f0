#!/usr/bin/env python3
"""Writes the deterministic benchmark tables of Rilo.

  make_table.py wide   OUT   100,000 rows x 50 columns, 2 % of the cells empty
  make_table.py large  OUT   1,000,000 rows x 10 columns of 4-decimal numbers (about 80 MB)
  make_table.py huge   OUT   10,000,000 rows x 10 columns, the same kind (about 780 MB)
  make_table.py tall   OUT   60,000,000 rows x 2 columns of one-digit cells (240 MB)

Each table starts with a heading line (x1, x2, ...). The columns of large, wide and huge are linear
mixtures of a few common factors plus noise, so the correlation matrix holds a spread of values rather
than noise around zero; in tall, the second digit repeats the first in about 60 % of the rows and is
drawn afresh in the others. The same random start always gives the same bytes, whichever Python 3
runs it.
"""

import random
import sys

RANDOM_START = 20240611
# Rows are formatted and written in blocks, so memory stays small and the join stays fast.
BLOCK = 20_000


def column_weights(rng, cols, factors):
    return [[rng.uniform(-1.0, 1.0) for _ in range(factors)] for _ in range(cols)]


def write_table(out, rows, cols, empty_share, scale, start):
    rng = random.Random(start)
    factors = 3
    weights = column_weights(rng, cols, factors)
    noise = [rng.uniform(0.1, 1.0) for _ in range(cols)]
    offsets = [rng.uniform(-0.5, 2.0) for _ in range(cols)]
    gauss = rng.gauss
    rand = rng.random
    out.write(",".join("x%d" % (c + 1) for c in range(cols)) + "\n")
    fmt = "%.4f"
    done = 0
    while done < rows:
        n = min(BLOCK, rows - done)
        lines = []
        append = lines.append
        for _ in range(n):
            f = [gauss(0.0, 1.0) for _ in range(factors)]
            cells = []
            for c in range(cols):
                if empty_share and rand() < empty_share:
                    cells.append("")
                    continue
                w = weights[c]
                v = offsets[c] + w[0] * f[0] + w[1] * f[1] + w[2] * f[2] + noise[c] * gauss(0.0, 1.0)
                cells.append(fmt % (v * scale))
            append(",".join(cells))
        out.write("\n".join(lines))
        out.write("\n")
        done += n


def write_tall(out, rows, start):
    """Two columns of digits, built a block at a time from random bytes with bytes-level operations
    (translate, big-integer masks, slice assignment), since a Python loop per cell would take minutes."""
    rng = random.Random(start)
    to_digit = bytes(ord("0") + i % 10 for i in range(256))
    # 0xFF where the second digit repeats the first (byte values below 154: about 60 %), else 0x00.
    to_mask = bytes(0xFF if i < 154 else 0x00 for i in range(256))
    out.write(b"x1,x2\n")
    block = 1_000_000
    done = 0
    while done < rows:
        n = min(block, rows - done)
        first = rng.randbytes(n).translate(to_digit)
        fresh = rng.randbytes(n).translate(to_digit)
        mask = int.from_bytes(rng.randbytes(n).translate(to_mask), "big")
        ones = (1 << (8 * n)) - 1
        second = (int.from_bytes(first, "big") & mask) | (int.from_bytes(fresh, "big") & (ones ^ mask))
        lines = bytearray(4 * n)
        lines[0::4] = first
        lines[1::4] = b"," * n
        lines[2::4] = second.to_bytes(n, "big")
        lines[3::4] = b"\n" * n
        out.write(lines)
        done += n


def main(argv):
    kinds = ("large", "wide", "huge", "tall")
    if len(argv) != 3 or argv[1] not in kinds:
        sys.stderr.write("usage: make_table.py large|wide|huge|tall OUT\n")
        return 2
    kind, path = argv[1], argv[2]
    if kind == "tall":
        with open(path, "wb") as out:
            write_tall(out, 60_000_000, RANDOM_START + 3)
        return 0
    with open(path, "w", encoding="ascii", newline="\n") as out:
        if kind == "large":
            write_table(out, 1_000_000, 10, 0.0, 10.0, RANDOM_START)
        elif kind == "huge":
            write_table(out, 10_000_000, 10, 0.0, 10.0, RANDOM_START + 2)
        else:
            write_table(out, 100_000, 50, 0.02, 10.0, RANDOM_START + 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
