#!/usr/bin/env bash
# Times rilo-analyze against pandas on the two benchmark tables: whole processes, median of a few
# runs, the ratio rilo/pandas and the peak memory (maximum resident set size) of both.
#
# Usage: bench/bench_core.sh [RILO_ANALYZE]
#   RILO_ANALYZE  the binary to time (default: build-bench/bin/rilo-analyze, built if missing)
#   REPS=N        runs per program and table (default 5)
#   BUILD_DIR=D   build directory for the default binary (default: build-bench)
# Targets: ratio at most 0.5 on both tables (aim 0.25); rilo's peak memory at most pandas' on the large one.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
data="$here/data"
reps="${REPS:-5}"
build="${BUILD_DIR:-$root/build-bench}"
# pandas comes from the Debian package, so use the system interpreter rather than whatever is first on PATH.
python=/usr/bin/python3

"$root/scripts/deps" python3-pandas time

rilo="${1:-}"
if [ -z "$rilo" ]; then
    rilo="$build/bin/rilo-analyze"
    if [ ! -x "$rilo" ]; then
        cmake -S "$root" -B "$build" -DRILO_WIDGETS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" --target rilo-analyze -j"$(nproc)" >/dev/null
    fi
fi

mkdir -p "$data"
for kind in large wide; do
    if [ ! -s "$data/$kind.csv" ]; then
        echo "generating $data/$kind.csv"
        "$python" "$here/make_table.py" "$kind" "$data/$kind.csv.part"
        mv "$data/$kind.csv.part" "$data/$kind.csv"
    fi
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# run NAME CMD…: one timed run; appends "wall_seconds max_rss_kib cpu_seconds" to $tmp/NAME.
run() {
    local name="$1"
    shift
    local t0 t1
    t0=$(date +%s%N)
    if ! /usr/bin/time -v -o "$tmp/time.txt" "$@" >/dev/null 2>"$tmp/stderr.txt"; then
        echo "FAILED: $*" >&2
        cat "$tmp/stderr.txt" >&2
        exit 1
    fi
    t1=$(date +%s%N)
    local rss user sys
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time.txt")
    user=$(awk -F': ' '/User time \(seconds\)/ {print $2}' "$tmp/time.txt")
    sys=$(awk -F': ' '/System time \(seconds\)/ {print $2}' "$tmp/time.txt")
    echo "$(( (t1 - t0) / 1000 )) $rss $user $sys" >>"$tmp/$name"
}

# median FILE COLUMN: the median of one column of the run records.
median() {
    awk -v col="$2" '{print $col}' "$1" | sort -g | awk '{v[NR] = $1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "rilo:   $rilo"
echo "pandas: $("$python" -c 'import pandas; print(pandas.__version__)') ($python)"
echo "cores:  $(nproc); runs per case: $reps (median)"
echo "timed:  /usr/bin/time -v $rilo FILE >/dev/null"
echo "        /usr/bin/time -v $python $here/bench_pandas.py FILE >/dev/null"
echo
printf '%-6s %9s %10s %10s %7s %11s %11s %10s %10s\n' table MB rilo_s pandas_s ratio rilo_MiB pandas_MiB rilo_cpu pandas_cpu
status=0
for kind in large wide; do
    file="$data/$kind.csv"
    # One untimed run each, so both start from a warm page cache.
    "$rilo" "$file" >/dev/null
    "$python" "$here/bench_pandas.py" "$file" >/dev/null
    for ((i = 0; i < reps; ++i)); do
        run "rilo-$kind" "$rilo" "$file"
        run "pandas-$kind" "$python" "$here/bench_pandas.py" "$file"
    done
    awk '{print $3 + $4}' "$tmp/rilo-$kind" >"$tmp/rilo-$kind.cpu"
    awk '{print $3 + $4}' "$tmp/pandas-$kind" >"$tmp/pandas-$kind.cpu"
    rw=$(median "$tmp/rilo-$kind" 1)
    pw=$(median "$tmp/pandas-$kind" 1)
    rm_=$(median "$tmp/rilo-$kind" 2)
    pm=$(median "$tmp/pandas-$kind" 2)
    rc=$(median "$tmp/rilo-$kind.cpu" 1)
    pc=$(median "$tmp/pandas-$kind.cpu" 1)
    mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN {printf "%.1f", b / 1e6}')
    ratio=$(awk -v a="$rw" -v b="$pw" 'BEGIN {printf "%.3f", a / b}')
    printf '%-6s %9s %10.3f %10.3f %7s %11.1f %11.1f %10.2f %10.2f\n' "$kind" "$mb" \
        "$(awk -v v="$rw" 'BEGIN {print v / 1e6}')" "$(awk -v v="$pw" 'BEGIN {print v / 1e6}')" "$ratio" \
        "$(awk -v v="$rm_" 'BEGIN {print v / 1024}')" "$(awk -v v="$pm" 'BEGIN {print v / 1024}')" "$rc" "$pc"
    if awk -v r="$ratio" 'BEGIN {exit !(r > 0.5)}'; then
        echo "  target missed: ratio $ratio > 0.5 on $kind" >&2
        status=1
    fi
    if [ "$kind" = large ] && [ "$rm_" -gt "$pm" ]; then
        echo "  target missed: rilo's peak memory exceeds pandas' on $kind" >&2
        status=1
    fi
done
echo
echo "times are wall-clock seconds of the whole process; MiB is the peak resident set size;"
echo "cpu is user + system seconds (rilo uses all cores, pandas one)."
exit "$status"
