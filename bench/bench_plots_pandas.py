#!/usr/bin/env python3
"""Times pandas' scatter-plot matrix on a CSV table: pandas.plotting.scatter_matrix(df) and one draw
of the figure with the Agg backend (the CSV reading is not timed). Prints pandas_ms=… and the number
of axes drawn.

  bench_plots_pandas.py CSV
"""

import sys
import time

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import pandas  # noqa: E402


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    df = pandas.read_csv(argv[1])
    start = time.perf_counter()
    axes = pandas.plotting.scatter_matrix(df)
    fig = axes[0, 0].figure
    fig.canvas.draw()
    elapsed = (time.perf_counter() - start) * 1000
    print(f"pandas_ms={elapsed:.1f} axes={axes.size}")
    plt.close(fig)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
