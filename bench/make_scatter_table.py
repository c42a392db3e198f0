#!/usr/bin/env python3
"""Writes a deterministic table for the scatter-plot benchmarks.

  make_scatter_table.py VARIABLES ROWS OUT

OUT gets a heading line (v1, v2, ...) and ROWS lines of VARIABLES numbers with three decimals, no
label column, as the Open command reads it with its default options. Each column mixes two common
factors with its own noise, so the charts show clouds of every slope rather than noise. The same
arguments always give the same bytes.
"""

import random
import sys

RANDOM_START = 20240612


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    variables, rows, out = int(argv[1]), int(argv[2]), argv[3]
    rng = random.Random(RANDOM_START)
    weights = [(rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(variables)]
    noise = [rng.uniform(0.2, 1.0) for _ in range(variables)]
    scale = [10 ** rng.randint(0, 3) for _ in range(variables)]
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(",".join(f"v{c + 1}" for c in range(variables)) + "\n")
        for _ in range(rows):
            a, b = rng.gauss(0, 1), rng.gauss(0, 1)
            cells = (
                f"{(w1 * a + w2 * b + n * rng.gauss(0, 1)) * s:.3f}"
                for (w1, w2), n, s in zip(weights, noise, scale)
            )
            f.write(",".join(cells) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
