#!/usr/bin/env bash
# Lumatick fed faster than its panel can show, on the simulated line on the
# real clock (headless): peak memory (/usr/bin/time -v), the scan's pace and
# its longest gap read back from the trace (bench/wire_stats), and how soon
# it ends after SIGTERM at the height of the feed.
#
#   bench/feed_stress.sh [options] [FEED...]
#     FEED: lines-1k   `yes` of 1000-byte lines into --text-file -
#           lines-10k  the same with 10 KB lines
#           renames    a followed file renamed over as fast as a loop can (kHz)
#           mb-text    a followed file of 1 MB replaced by a rename every 500 ms
#           (default: all four)
#     --bin DIR        the programs (default: build/bin)
#     --stats PATH     the wire_stats program (default: build/bench/wire_stats)
#     --seconds S      length of each run (default 8)
#     --max-mb N       the program's address space is capped at N MiB (default
#                      4096), so that a build without a bound stops at the cap
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/bin
stats=build/bench/wire_stats
seconds=8
max_mb=4096
feeds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) bin=$2; shift 2 ;;
        --stats) stats=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --max-mb) max_mb=$2; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) feeds+=("$1"); shift ;;
    esac
done
[ ${#feeds[@]} -eq 0 ] && feeds=(lines-1k lines-10k renames mb-text)
[ -x /usr/bin/time ] || { echo "feed_stress.sh: /usr/bin/time is missing (Debian's time)" >&2; exit 1; }

if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
feeder=
cleanup() {
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for feed in "${feeds[@]}"; do
    trace=$work/$feed.vcd
    file=$work/news.txt
    rm -f "$trace" "$file"
    case "$feed" in
        lines-1k | lines-10k)
            n=1000; [ "$feed" = lines-10k ] && n=10000
            fifo=$work/feed; rm -f "$fifo"; mkfifo "$fifo"
            yes "$(python3 -c "print('B' * $n)")" >"$fifo" &
            feeder=$!
            input=(--text-file - ) ; exec 7<"$fifo" ;;
        renames)
            echo start >"$file"
            python3 - "$file" <<'EOF' &
import os, sys, time
path = sys.argv[1]
k = 0
while True:
    with open(path + ".new", "w") as f:
        f.write("TEXT %d\n" % k)
    os.rename(path + ".new", path)
    k += 1
EOF
            feeder=$!
            input=(--text-file "$file") ;;
        mb-text)
            python3 -c "print('M' * 1000000)" >"$file"
            python3 - "$file" <<'EOF' &
import os, sys, time
path = sys.argv[1]
k = 0
while True:
    time.sleep(0.5)
    with open(path + ".new", "w") as f:
        f.write(chr(ord("A") + k % 26) * 1000000 + "\n")
    os.rename(path + ".new", path)
    k += 1
EOF
            feeder=$!
            input=(--text-file "$file") ;;
        *) echo "feed_stress.sh: unknown feed '$feed'" >&2; exit 2 ;;
    esac
    if [ "${feed#lines}" != "$feed" ]; then
        (ulimit -v $((max_mb * 1024)); exec /usr/bin/time -v -o "$work/time" "$bin/lumatick" --port sim \
            --trace "$trace" "${input[@]}" <&7 >/dev/null 2>"$work/err") &
        exec 7<&-
    else
        (ulimit -v $((max_mb * 1024)); exec /usr/bin/time -v -o "$work/time" "$bin/lumatick" --port sim \
            --trace "$trace" "${input[@]}" >/dev/null 2>"$work/err") &
    fi
    timer=$!
    sleep "$seconds"
    # The program is the child of /usr/bin/time.
    program=$(pgrep -P "$timer" || true)
    sent=$(now_ms)
    [ -n "$program" ] && kill -TERM "$program"
    wait "$timer" || true
    ended=$(now_ms)
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
    feeder=
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    status=$(sed -n 's/.*Exit status: //p' "$work/time")
    echo "== $feed, ${seconds} s: peak RSS $((rss / 1024)) MiB, ended $((ended - sent)) ms after SIGTERM, status ${status:-?}"
    if [ -s "$trace" ]; then
        "$stats" panel "$trace" --skip 0.5 --tail 0.2 || echo "   (trace not readable: $(tail -c 200 "$work/err"))"
    fi
done
