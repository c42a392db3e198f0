#!/usr/bin/env bash
# Times rilo-analyze against pandas on the generated tables, on all cores and on two (taskset -c 0,1 for
# both programs): whole processes, the median of a few runs each, taken in turns so that both see the
# same load; then the ratios rilo/pandas of wall time, CPU time (user + system) and peak memory.
#
# Usage: bench/bench_core.sh [--huge] [RILO_ANALYZE]
#   --huge        also the 10,000,000 x 10 table (780 MB; pandas takes about 20 s a run on it)
#   RILO_ANALYZE  the binary to time (default: build-bench/bin/rilo-analyze, built if missing)
#   REPS=N        runs per program, table and core count (default 5)
#   BUILD_DIR=D   build directory for the default binary (default: build-bench)
#   TABLES="…"    the tables to run (default: large wide tall, and huge with --huge)
# Targets: on large and wide, wall at most 0.25 x pandas on two cores and CPU time at most 0.5 x pandas;
# on every table, peak memory at most pandas'. The script exits 1 when one is missed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
data="$here/data"
reps="${REPS:-5}"
build="${BUILD_DIR:-$root/build-bench}"
# pandas comes from the Debian package, so use the system interpreter rather than whatever is first on PATH.
python=/usr/bin/python3

huge=0
if [ "${1:-}" = --huge ]; then
    huge=1
    shift
fi
default_tables="large wide tall"
[ $huge = 1 ] && default_tables="$default_tables huge"
tables="${TABLES:-$default_tables}"

"$root/scripts/deps" python3-pandas time

rilo="${1:-}"
# buildIfMissing TARGET: builds $build/bin/TARGET (Release, no widgets) unless it is there.
buildIfMissing() {
    if [ ! -x "$build/bin/$1" ]; then
        cmake -S "$root" -B "$build" -DRILO_WIDGETS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" --target "$1" -j"$(nproc)" >/dev/null
    fi
}

if [ -z "$rilo" ]; then
    rilo="$build/bin/rilo-analyze"
    buildIfMissing rilo-analyze
fi

# How much of each processor the host gives, before and after the runs (see bench/bench_host.cpp).
hostProbe="$build/bin/rilo-bench-host"
buildIfMissing rilo-bench-host
hostLine() {
    echo "all cores $("$hostProbe"); 2 cores $(taskset -c 0,1 "$hostProbe")"
}

mkdir -p "$data"
for kind in $tables; do
    if [ ! -s "$data/$kind.csv" ]; then
        echo "generating $data/$kind.csv"
        "$python" "$here/make_table.py" "$kind" "$data/$kind.csv.part"
        mv "$data/$kind.csv.part" "$data/$kind.csv"
    fi
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# run NAME CMD…: one timed run; appends "wall_microseconds max_rss_kib user_seconds system_seconds".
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
    echo "$(((t1 - t0) / 1000)) $rss $user $sys" >>"$tmp/$name"
}

# median FILE COLUMN: the median of one column of the run records (column 5 is user + system).
median() {
    awk -v col="$2" '{ $5 = $3 + $4; print $col }' "$1" | sort -g | awk '{v[NR] = $1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'
}

above() {
    awk -v r="$1" -v t="$2" 'BEGIN {exit !(r > t)}'
}

echo "rilo:   $rilo"
echo "pandas: $("$python" -c 'import pandas; print(pandas.__version__)') ($python $here/bench_pandas.py)"
echo "cores:  $(nproc) here; 'all' runs unrestricted, '2' under taskset -c 0,1 (both programs)"
echo "runs:   $reps per program, table and core count, in turns; medians shown"
echo "host before:  $(hostLine)"
echo
printf '%-6s %6s %5s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n' table MB cores rilo_s pandas_s wall \
    rilo_cpu pand_cpu cpu rilo_MiB pand_MiB peak
status=0
missed=()
for kind in $tables; do
    file="$data/$kind.csv"
    mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN {printf "%.0f", b / 1e6}')
    # One untimed run each, so both start from a warm page cache.
    "$rilo" "$file" >/dev/null
    "$python" "$here/bench_pandas.py" "$file" >/dev/null
    for cores in all 2; do
        pin=()
        [ "$cores" = 2 ] && pin=(taskset -c 0,1)
        for ((i = 0; i < reps; ++i)); do
            run "rilo-$kind-$cores" "${pin[@]}" "$rilo" "$file"
            run "pandas-$kind-$cores" "${pin[@]}" "$python" "$here/bench_pandas.py" "$file"
        done
        r="$tmp/rilo-$kind-$cores"
        p="$tmp/pandas-$kind-$cores"
        rw=$(median "$r" 1) pw=$(median "$p" 1)
        rc=$(median "$r" 5) pc=$(median "$p" 5)
        rm_=$(median "$r" 2) pm=$(median "$p" 2)
        wall=$(ratio "$rw" "$pw") cpu=$(ratio "$rc" "$pc") peak=$(ratio "$rm_" "$pm")
        printf '%-6s %6s %5s | %8.3f %8.3f %6s | %8.2f %8.2f %6s | %8.0f %8.0f %6s\n' "$kind" "$mb" \
            "$cores" "$(awk -v v="$rw" 'BEGIN {print v / 1e6}')" "$(awk -v v="$pw" 'BEGIN {print v / 1e6}')" \
            "$wall" "$rc" "$pc" "$cpu" "$(awk -v v="$rm_" 'BEGIN {print v / 1024}')" \
            "$(awk -v v="$pm" 'BEGIN {print v / 1024}')" "$peak"
        if [ "$kind" = large ] || [ "$kind" = wide ]; then
            if [ "$cores" = 2 ] && above "$wall" 0.25; then
                missed+=("wall $wall > 0.25 on $kind, 2 cores")
            fi
            if above "$cpu" 0.5; then
                missed+=("CPU $cpu > 0.5 on $kind, $cores cores")
            fi
        fi
        if above "$peak" 1; then
            missed+=("peak memory $peak > 1 on $kind, $cores cores")
        fi
    done
done
echo "host after:   $(hostLine)"
echo
echo "wall: median wall-clock seconds of the whole process; cpu: median user + system seconds;"
echo "MiB: median peak resident set size; wall, cpu and peak columns: rilo / pandas."
echo "host: ns an iteration of one extended-precision loop, alone and on every core at once (median and"
echo "slowest thread); far apart, the host is busy and multi-core figures are slower by about as much."
for m in "${missed[@]}"; do
    echo "target missed: $m" >&2
    status=1
done
exit "$status"
