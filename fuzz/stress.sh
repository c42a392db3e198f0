#!/usr/bin/env bash
# Feeds rilo-analyze hostile inputs and records, for each, the exit status, the time, the peak memory
# and the first line of its message. Every case must end with a table (exit 0) or a clear message
# (exit 1, "rilo-analyze: …" on standard error): a crash, a sanitizer report or a hang fails it.
#
# Usage: fuzz/stress.sh [RILO_ANALYZE …]
#   default binaries: build-bench/bin/rilo-analyze (Release) and build-bench-asan/bin/rilo-analyze
#   (ASan + UBSan), each built when missing.
#   TIMEOUT=S      seconds per case (default 120)
#   MEM_LIMIT_MB=M address-space cap of a Release run, RSS cap of a sanitizer run (default 8192), so
#                  that a case that asks for too much memory fails on its own instead of the machine
#   WORK=D         where the inputs are written (default build-bench/stress-inputs)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
timeout_s="${TIMEOUT:-120}"
mem_mb="${MEM_LIMIT_MB:-8192}"
work="${WORK:-$root/build-bench/stress-inputs}"
python=/usr/bin/python3

"$root/scripts/deps" time >/dev/null

binaries=("$@")
if [ ${#binaries[@]} -eq 0 ]; then
    for variant in "build-bench:-DCMAKE_BUILD_TYPE=Release" \
                   "build-bench-asan:-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRILO_SANITIZE=ON"; do
        dir="$root/${variant%%:*}"
        if [ ! -x "$dir/bin/rilo-analyze" ]; then
            # shellcheck disable=SC2086
            cmake -S "$root" -B "$dir" -DRILO_WIDGETS=OFF ${variant#*:} >/dev/null &&
                cmake --build "$dir" --target rilo-analyze --parallel "$(nproc)" >/dev/null || exit 1
        fi
        binaries+=("$dir/bin/rilo-analyze")
    done
fi

mkdir -p "$work"
# Inputs are written once; the generator is deterministic, so a rerun sees the same bytes.
"$python" - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
def make(name, produce):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        with open(path + ".part", "wb") as f:
            produce(f)
        os.replace(path + ".part", path)
rng = random.Random(7)
make("random-10MB.bin", lambda f: f.write(rng.randbytes(10 * 1024 * 1024)))
make("utf16le-random-1MB.bin", lambda f: f.write(b"\xff\xfe" + random.Random(8).randbytes(1024 * 1024 + 1)))
make("line-50MB-one-cell.csv", lambda f: f.write(b"1234567890" * (5 * 1024 * 1024)))
make("line-50MB-fields.csv", lambda f: f.write(b"1.5," * (50 * 1024 * 1024 // 4)))
make("empty-lines-1M.csv", lambda f: f.write(b"\n" * 1_000_000))
make("crlf-lines-1M.csv", lambda f: f.write(b"a,b\r\n" + b"\r\n" * 1_000_000))
row = ",".join(str(i % 997) for i in range(100_000)).encode()
make("cols-100k-one-line.csv", lambda f: f.write(row + b"\n"))
make("cols-100k-4-lines.csv", lambda f: f.write((row + b"\n") * 4))
make("cols-3000-4-lines.csv", lambda f: f.write(((",".join("%d.25" % (i % 89) for i in range(3000))) + "\n").encode() * 4))
make("quotes-10MB.csv", lambda f: f.write(b'"' * (10 * 1024 * 1024)))
make("quotes-lines-10MB.csv", lambda f: f.write(b'"\n' * (5 * 1024 * 1024)))
make("commas-10MB.csv", lambda f: f.write(b"," * (10 * 1024 * 1024)))
make("nul-first.csv", lambda f: f.write(b"\x00a,b\n1,2\n"))
# A 10 MB cell of digits: numeric, so it passes validation, and far beyond the range of any number.
make("cell-10MB-unparsable.csv", lambda f: f.write(b"x,y\n" + b"1234567890" * (1 << 20) + b",1\n2,3\n"))
# The same pasted from a spreadsheet (tab-separated, read from standard input).
make("cell-10MB-pasted.tsv", lambda f: f.write(b"x\ty\n" + b"1234567890" * (1 << 20) + b"\t1\n2\t3\n"))
make("small-table.csv", lambda f: f.write(b"x,y\n1,2\n3,5\n4,4\n"))
PY
# 3 GB that take no disk space: refused from its size before anything is read.
[ -e "$work/sparse-3GB.csv" ] || truncate -s 3G "$work/sparse-3GB.csv"

# name|file|extra arguments|how the input arrives: as the FILE argument (default), on standard input
# ("stdin"), or through a FIFO given as FILE that a writer fills half a second after the start ("fifo")
cases=(
    "binary /usr/bin/ls|/usr/bin/ls|"
    "random bytes 10 MB|$work/random-10MB.bin|"
    "UTF-16 mark + random 1 MB|$work/utf16le-random-1MB.bin|"
    "50 MB line, one cell (heading)|$work/line-50MB-one-cell.csv|"
    "50 MB line, one cell (data)|$work/line-50MB-one-cell.csv|--no-header"
    "50 MB line, 13M fields|$work/line-50MB-fields.csv|--no-header"
    "1M empty lines|$work/empty-lines-1M.csv|"
    "1M CR LF lines, --tab|$work/crlf-lines-1M.csv|--tab"
    "100k columns, 1 line|$work/cols-100k-one-line.csv|"
    "100k columns, 4 lines|$work/cols-100k-4-lines.csv|"
    "3000 columns, 4 lines|$work/cols-3000-4-lines.csv|"
    "10 MB of quotes|$work/quotes-10MB.csv|"
    "5M lines of one quote|$work/quotes-lines-10MB.csv|--no-header"
    "10 MB of commas|$work/commas-10MB.csv|"
    "NUL first|$work/nul-first.csv|"
    "/dev/zero|/dev/zero|"
    "/dev/urandom|/dev/urandom|"
    "3 GB sparse file|$work/sparse-3GB.csv|"
    "FIFO, writer after 0.5 s|$work/small-table.csv||fifo"
    "10 MB cell, unparsable|$work/cell-10MB-unparsable.csv|"
    "10 MB cell pasted as TSV|$work/cell-10MB-pasted.tsv|--tab|stdin"
)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
ooms=0
for bin in "${binaries[@]}"; do
    sanitized=0
    if nm -C "$bin" 2>/dev/null | grep -q __asan_init || ldd "$bin" 2>/dev/null | grep -q libasan; then
        sanitized=1
    fi
    echo "== $bin$( [ $sanitized = 1 ] && echo ' (ASan + UBSan)')"
    printf '%-32s %6s %9s %9s %12s  %s\n' case exit seconds peak_MiB stdout_bytes message
    for entry in "${cases[@]}"; do
        IFS='|' read -r name file args how <<<"$entry"
        # shellcheck disable=SC2206
        argv=($args)
        input=/dev/null
        target="$file"
        writer=
        case "$how" in
        stdin)
            input="$file"
            target=-
            ;;
        fifo)
            target="$tmp/input.fifo"
            rm -f "$target"
            mkfifo "$target"
            (sleep 0.5 && cat "$file" >"$target") &
            writer=$!
            ;;
        esac
        (
            if [ $sanitized = 1 ]; then
                export ASAN_OPTIONS="detect_leaks=1:hard_rss_limit_mb=$mem_mb:max_allocation_size_mb=$mem_mb"
                export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
                export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
            else
                ulimit -v $((mem_mb * 1024))
            fi
            /usr/bin/time -f '%e %M' -o "$tmp/time" timeout -k 5 "$timeout_s" "$bin" "${argv[@]}" "$target" \
                <"$input" >"$tmp/out" 2>"$tmp/err"
        )
        status=$?
        if [ -n "$writer" ]; then
            # A writer still waiting for a reader (the run ended without reading) is let finish.
            kill -0 "$writer" 2>/dev/null && timeout 5 cat "$target" >/dev/null
            wait "$writer" 2>/dev/null
        fi
        read -r secs rss <"$tmp/time" 2>/dev/null || { secs='?'; rss=0; }
        # GNU time writes "Command exited with non-zero status N" first when the command fails.
        if [ "$(wc -l <"$tmp/time")" -gt 1 ]; then
            read -r secs rss < <(tail -n 1 "$tmp/time")
        fi
        message="$(head -c 300 "$tmp/err" | head -n 1 | cut -c1-90)"
        verdict=ok
        if [ $sanitized = 1 ] && grep -q 'allocation-size-too-big\|out-of-memory\|rss limit' "$tmp/err"; then
            # A sanitizer never throws std::bad_alloc: it reports the allocation the Release build
            # answers with the too-large message. Listed apart; the Release row tells the outcome.
            verdict=oom
            ooms=$((ooms + 1))
        elif [ $status -ne 0 ] && [ $status -ne 1 ]; then
            verdict=FAIL
        elif [ $status -eq 1 ] && ! head -c 14 "$tmp/err" | grep -q '^rilo-analyze: '; then
            verdict=FAIL
        elif grep -q 'Sanitizer\|runtime error' "$tmp/err"; then
            verdict=FAIL
        fi
        [ $verdict = FAIL ] && failures=$((failures + 1))
        printf '%-32s %6s %9s %9s %12s  %s%s\n' "$name" "$status" "$secs" "$((rss / 1024))" \
            "$(stat -c %s "$tmp/out")" "$( [ $verdict != ok ] && echo "$verdict: ")" "$message"
        if [ $verdict = FAIL ]; then
            grep -m 3 -E 'ERROR|SUMMARY|runtime error' "$tmp/err" | sed 's/^/      /'
        fi
    done
    echo
done
echo "$failures failing case(s); $ooms allocation(s) refused by the sanitizer"
[ $failures -eq 0 ]
