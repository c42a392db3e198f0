#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan on the target and the libraries it links) and
# runs it for a number of seconds on the committed starting inputs plus the growing local corpus.
#
# Usage: fuzz/run.sh [SECONDS] [extra libFuzzer option …]   (default 300 seconds, all cores but one)
#   JOBS=N            parallel workers
#   RILO_FUZZ_TILE=1  also repeat every input past 2 MiB and check the import of the copy row for row:
#                     the only way to reach the import's parallel runs, at a few executions a second
# Inputs: the first byte's low three bits choose the options (1: tab, 2: no heading line, 4: row
# labels), so '0' starts a comma file with the default options. New inputs go to fuzz/corpus/
# (git-ignored); crashes and the per-worker logs go to BUILD_DIR/fuzz-findings/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-300}"
shift || true
build="${BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DRILO_FUZZ=ON -DRILO_WIDGETS=OFF -DRILO_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fno-omit-frame-pointer" >/dev/null
cmake --build "$build" --target rilo-fuzz-import --parallel "$(nproc)" >/dev/null

corpus="$here/corpus"
findings="$build/fuzz-findings"
mkdir -p "$corpus" "$findings"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$findings"
# -fork keeps one corpus and one log for all workers and honours the total time across them.
exec "$build/bin/rilo-fuzz-import" "$corpus" "$here/corpus_start" \
    -max_len=65536 -timeout=20 -rss_limit_mb=4096 -max_total_time="$seconds" \
    -fork="$jobs" -ignore_crashes=0 -artifact_prefix="$findings/" -print_final_stats=1 "$@"
