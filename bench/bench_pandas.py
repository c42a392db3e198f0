#!/usr/bin/env python3
"""The pandas counterpart of `rilo-analyze FILE`: the same table read and the same figures computed.

  bench_pandas.py FILE

Reads the CSV (first line as headings), then per column the sum, the count of non-empty cells, the
mean and the population standard deviation, then the pairwise population covariance and the
correlation matrices, and writes them to standard output as tab-separated text.
"""

import sys

import pandas as pd


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: bench_pandas.py FILE\n")
        return 2
    frame = pd.read_csv(argv[1])
    stats = pd.DataFrame(
        {
            "sum": frame.sum(),
            "count": frame.count(),
            "mean": frame.mean(),
            "std": frame.std(ddof=0),
        }
    ).T
    out = sys.stdout
    stats.to_csv(out, sep="\t")
    out.write("\n")
    frame.cov(ddof=0).to_csv(out, sep="\t")
    out.write("\n")
    frame.corr().to_csv(out, sep="\t")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
