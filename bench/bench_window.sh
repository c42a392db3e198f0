#!/usr/bin/env bash
# Opening the 1,000,000 × 10 table in the main window against `rilo-analyze --table=data` on the same
# file, in one run: wall times (median of 3) and peak memory of both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
file=${1:-$root/bench/data/large.csv}
"$root/scripts/deps" time python3
[ -f "$file" ] || python3 "$root/bench/make_table.py" large "$file"
cmake --build "$build" --target rilo-bench-open rilo-analyze >/dev/null

median() { sort -n | sed -n '2p'; }
window_ms=$(for i in 1 2 3; do "$build/bin/rilo-bench-open" "$file" | sed 's/.*shown_ms=\([0-9]*\).*/\1/'; done | median)
cli_ms=$(for i in 1 2 3; do
    s=$(date +%s%N); "$build/bin/rilo-analyze" --table=data "$file" >/dev/null; e=$(date +%s%N)
    echo $(( (e - s) / 1000000 )); done | median)
echo "window: $("$build/bin/rilo-bench-open" "$file")"
cli_peak=$( { /usr/bin/time -v "$build/bin/rilo-analyze" --table=data "$file" >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {print int($2/1024)}')
echo "open in window (import + first paint of the Data tab): ${window_ms} ms (median of 3)"
echo "rilo-analyze --table=data (whole process):           ${cli_ms} ms (median of 3), peak ${cli_peak} MiB"
awk -v a="$window_ms" -v b="$cli_ms" 'BEGIN { printf "ratio window / command line: %.2f\n", a / b }'
