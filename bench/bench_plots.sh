#!/usr/bin/env bash
# Times the scatter plots against pandas in one run: the 12-variable matrix (1,000 rows) in Rilo's
# main window, offscreen (load + Analyze + first paint), against pandas.plotting.scatter_matrix plus one
# Agg draw of the same CSV; then the 100-variable matrix (4,950 charts), Analyze and scrolling of the
# 2,000-variable matrix (1,999,000 charts) with its peak memory, and the detail chart with 10,000
# labelled points and with 1,000,000 points, Rilo only. Medians of a few runs; the wide case and the
# million points also on 2 cores.
#
# Usage: bench/bench_plots.sh [RILO_BENCH_PLOTS]
#   RILO_BENCH_PLOTS  the binary to time (default: $BUILD_DIR/bin/rilo-bench-plots, built if missing)
#   REPS=N            runs per case (default 5; pandas 3)
#   BUILD_DIR=D       build directory for the default binary (default: build-bench-plots)
# Targets: Rilo's 12-variable total at most 0.02 x pandas; 100 variables within a couple of seconds;
# 2,000 variables: Analyze within seconds, each scroll step painted well within a frame (16 ms) on
# average; the 1,000,000-point detail chart open within 1 s, each repaint within 100 ms, and its
# window's memory given back on close (resident size within 50 MB of before).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
reps="${REPS:-5}"
pandas_reps=3
build="${BUILD_DIR:-$root/build-bench-plots}"
# pandas and matplotlib come from the Debian packages, so use the system interpreter.
python=/usr/bin/python3

"$root/scripts/deps" python3-pandas python3-matplotlib

bench="${1:-}"
if [ -z "$bench" ]; then
    bench="$build/bin/rilo-bench-plots"
    if [ ! -x "$bench" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" --target rilo-bench-plots -j"$(nproc)" >/dev/null
    fi
fi

runner=()
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$python" "$here/make_scatter_table.py" 12 1000 "$tmp/v12.csv"
"$python" "$here/make_scatter_table.py" 100 1000 "$tmp/v100.csv"
"$python" "$here/make_scatter_table.py" 2000 100 "$tmp/v2000.csv"
"$python" "$here/make_scatter_table.py" 3 10000 "$tmp/r10000.csv"

export QT_QPA_PLATFORM=offscreen

# field LINE KEY: the value of KEY=value in a result line.
field() {
    tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'
}

# median VALUES…: the median of the numbers given.
median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# rilo_runs FILE [ARG…]: runs the benchmark $reps times (under "${runner[@]}" when set), keeping the result lines in $tmp/runs and
# showing the last one.
rilo_runs() {
    local file="$1"
    shift
    : >"$tmp/runs"
    for ((i = 0; i < reps; ++i)); do
        "${runner[@]}" "$bench" "$@" "$file" 2>/dev/null | grep '=' >>"$tmp/runs"
    done
    echo "  last run: $(tail -n 1 "$tmp/runs")"
}

# of_runs KEY: the median of KEY over the kept runs.
of_runs() {
    local values=()
    while read -r line; do
        values+=("$(field "$line" "$1")")
    done <"$tmp/runs"
    median "${values[@]}"
}

echo "binary: $bench"
echo "pandas: $("$python" -c 'import pandas, matplotlib; print(pandas.__version__, "/ matplotlib", matplotlib.__version__)')"
echo

echo "12 variables x 1,000 rows (66 charts; pandas draws 144 axes)"
rilo_runs "$tmp/v12.csv"
rilo_ms="$(of_runs total_ms)"
pandas_values=()
for ((i = 0; i < pandas_reps; ++i)); do
    line="$("$python" "$here/bench_plots_pandas.py" "$tmp/v12.csv")"
    pandas_values+=("$(field "$line" pandas_ms)")
done
echo "  last pandas run: $line"
pandas_ms="$(median "${pandas_values[@]}")"
ratio="$(awk -v a="$rilo_ms" -v b="$pandas_ms" 'BEGIN {printf "%.4f", a / b}')"
echo "  rilo_total_ms=$rilo_ms pandas_ms=$pandas_ms ratio=$ratio (target <= 0.02)"
echo

echo "100 variables x 1,000 rows (4,950 charts)"
rilo_runs "$tmp/v100.csv"
big_ms="$(of_runs total_ms)"
echo "  rilo_total_ms=$big_ms (target: a couple of seconds)"
echo

echo "2,000 variables x 100 rows (1,999,000 charts): Analyze and 200 painted scroll steps"
rilo_runs "$tmp/v2000.csv"
wide_scroll="$(of_runs scroll_mean_ms)"
echo "  analyze_ms=$(of_runs analyze_ms) paint_ms=$(of_runs paint_ms) scroll_mean_ms=$wide_scroll" \
    "scroll_max_ms=$(of_runs scroll_max_ms) peak_rss_mb=$(of_runs peak_rss_mb) (rss_loaded_mb=$(of_runs rss_loaded_mb))"
echo "  the matrix alone: build_ms=$(of_runs build_ms) install_ms=$(of_runs install_ms)" \
    "matrix_heap_kb=$(of_runs matrix_heap_kb)"
if command -v taskset >/dev/null; then
    runner=(taskset -c 0,1)
    rilo_runs "$tmp/v2000.csv"
    runner=()
    echo "  on 2 cores: analyze_ms=$(of_runs analyze_ms) scroll_mean_ms=$(of_runs scroll_mean_ms)" \
        "scroll_max_ms=$(of_runs scroll_max_ms) peak_rss_mb=$(of_runs peak_rss_mb)"
fi
echo

echo "detail chart, 10,000 labelled points"
rilo_runs "$tmp/r10000.csv" --detail
echo "  load_ms=$(of_runs load_ms) first_paint_ms=$(of_runs first_paint_ms) zoom_paint_ms=$(of_runs zoom_paint_ms)"
echo

echo "detail chart, 1,000,000 points (targets: open < 1000 ms, repaints < 100 ms, RSS back within 50 MB)"
"$python" "$here/make_scatter_table.py" 3 1000000 "$tmp/r1000000.csv"
rilo_runs "$tmp/r1000000.csv" --detail
open_ms="$(of_runs open_ms)"
worst_paint_ms="$(printf '%s\n' "$(of_runs zoom_paint_ms)" "$(of_runs wheel_paint_ms)" "$(of_runs pan_paint_ms)" | sort -g | tail -n 1)"
kept_mb="$(awk -v a="$(of_runs rss_after_close_mb)" -v b="$(of_runs rss_before_mb)" 'BEGIN {printf "%.1f", a - b}')"
echo "  open_ms=$open_ms worst_repaint_ms=$worst_paint_ms rss_kept_after_close_mb=$kept_mb"
if command -v taskset >/dev/null; then
    runner=(taskset -c 0,1)
    rilo_runs "$tmp/r1000000.csv" --detail
    runner=()
    echo "  on 2 cores: open_ms=$(of_runs open_ms) zoom_paint_ms=$(of_runs zoom_paint_ms)" \
        "wheel_paint_ms=$(of_runs wheel_paint_ms) pan_paint_ms=$(of_runs pan_paint_ms)"
fi

awk -v r="$ratio" -v b="$big_ms" -v w="$wide_scroll" -v o="$open_ms" -v p="$worst_paint_ms" -v k="$kept_mb" \
    'BEGIN {exit !(r <= 0.02 && b <= 2000 && w <= 16 && o < 1000 && p < 100 && k < 50)}'
