#!/usr/bin/env bash
# What the pair list adds to rilo-analyze on the two benchmark tables, on all cores and on two
# (taskset -c 0,1): the analysis timed with and without the list (rilo-bench-pairs, one process per
# mode, median of RUNS analyses each), and rilo-analyze as a whole process: --table=corr (the analysis
# without the list, which it makes only when it prints it) against --table=pairs (the analysis and the
# list).
#
# Usage: bench/bench_pairs.sh
#   RUNS=N       analyses per process (default 5)
#   REPS=N       processes per mode, the best kept (default 3)
#   BUILD_DIR=D  build directory (default: build-bench, configured and built when the programs are missing)
# Target: the list adds at most 20 % to rilo-analyze's wall time on both tables: the process figures,
# pairs_s against corr_s.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
data="$here/data"
runs="${RUNS:-5}"
reps="${REPS:-3}"
build="${BUILD_DIR:-$root/build-bench}"
python=/usr/bin/python3

"$root/scripts/deps" time

analyze="$build/bin/rilo-analyze"
pairs="$build/bin/rilo-bench-pairs"
hostProbe="$build/bin/rilo-bench-host"
if [ ! -x "$analyze" ] || [ ! -x "$pairs" ] || [ ! -x "$hostProbe" ]; then
    cmake -S "$root" -B "$build" -DRILO_WIDGETS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target rilo-analyze rilo-bench-pairs rilo-bench-host -j"$(nproc)" >/dev/null
fi

mkdir -p "$data"
for kind in large wide; do
    if [ ! -s "$data/$kind.csv" ]; then
        echo "generating $data/$kind.csv"
        "$python" "$here/make_table.py" "$kind" "$data/$kind.csv.part"
        mv "$data/$kind.csv.part" "$data/$kind.csv"
    fi
done

# field LINE NAME: the value of NAME=… in a line of rilo-bench-pairs.
field() {
    sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"
}

# best MODE FILE PREFIX…: the run with the smallest analysis time of REPS processes.
best() {
    local mode="$1" file="$2"
    shift 2
    local line bestLine="" bestMs=""
    for ((i = 0; i < reps; ++i)); do
        line=$("$@" "$pairs" "$file" "$mode" "$runs")
        local ms
        ms=$(field "$line" analysis_ms)
        if [ -z "$bestMs" ] || awk -v a="$ms" -v b="$bestMs" 'BEGIN {exit !(a < b)}'; then
            bestMs="$ms"
            bestLine="$line"
        fi
    done
    echo "$bestLine"
}

# processWalls FILE PREFIX…: the shortest wall times of rilo-analyze --table=corr FILE and
# --table=pairs FILE in seconds, of REPS runs each, taken in turns so that both see the same load.
processWalls() {
    local file="$1"
    shift
    local -A best=()
    for ((i = 0; i < reps; ++i)); do
        local table
        for table in corr pairs; do
            local t0 t1 t
            t0=$(date +%s%N)
            "$@" "$analyze" --table="$table" "$file" >/dev/null
            t1=$(date +%s%N)
            t=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
            if [ -z "${best[$table]:-}" ] || awk -v a="$t" -v b="${best[$table]}" 'BEGIN {exit !(a < b)}'; then
                best[$table]="$t"
            fi
        done
    done
    echo "${best[corr]} ${best[pairs]}"
}

# hostLine: the host probe on all cores and on two (see bench/bench_host.cpp).
hostLine() {
    echo "all cores $("$hostProbe"); 2 cores $(taskset -c 0,1 "$hostProbe")"
}

echo "rilo-bench-pairs: $pairs (analyses per process: $runs, best of $reps processes)"
echo "rilo-analyze:     $analyze (--table=corr and --table=pairs in turns; best of $reps each)"
echo "cores: $(nproc)"
echo "host before: $(hostLine)"
echo
printf '%-6s %-6s %12s %12s %9s %9s %9s %9s %8s %8s %9s\n' table cores no_list_ms list_ms added_ms \
    no_cpu_s list_cpu_s added_cpu corr_s pairs_s overhead
status=0
for kind in large wide; do
    file="$data/$kind.csv"
    for cores in all 2; do
        prefix=()
        [ "$cores" = 2 ] && prefix=(taskset -c 0,1)
        without=$(best no-list "$file" "${prefix[@]}")
        with=$(best list "$file" "${prefix[@]}")
        read -r corr listed < <(processWalls "$file" "${prefix[@]}")
        a=$(field "$without" analysis_ms)
        b=$(field "$with" analysis_ms)
        ca=$(field "$without" cpu_s)
        cb=$(field "$with" cpu_s)
        overhead=$(awk -v a="$corr" -v b="$listed" 'BEGIN {printf "%.1f%%", 100 * (b - a) / a}')
        printf '%-6s %-6s %12.1f %12.1f %9.1f %9.3f %9.3f %9.3f %8.3f %8.3f %9s\n' "$kind" "$cores" "$a" "$b" \
            "$(awk -v a="$a" -v b="$b" 'BEGIN {print b - a}')" "$ca" "$cb" \
            "$(awk -v a="$ca" -v b="$cb" 'BEGIN {print b - a}')" "$corr" "$listed" "$overhead"
        if awk -v o="${overhead%\%}" 'BEGIN {exit !(o > 20)}'; then
            echo "  target missed: the list adds $overhead on $kind ($cores cores)" >&2
            status=1
        fi
    done
done
echo "host after:  $(hostLine)"
echo
echo "host: ns an iteration of one extended-precision loop, alone and on every core at once (median and"
echo "slowest thread); far apart, the host is busy and multi-core figures are slower by about as much."
echo "ms: median wall time of one analysis in-process; cpu_s: its CPU seconds; corr_s, pairs_s: rilo-analyze"
echo "--table=corr / --table=pairs FILE as a whole process; overhead: (pairs_s - corr_s) / corr_s."
exit "$status"
