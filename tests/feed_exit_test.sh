#!/usr/bin/env bash
# Lumatick fed from standard input far faster than its panel can show
# (`yes` of long lines): its memory stays where it is, and SIGTERM at the
# height of the feed ends it within 100 ms, status 0, the trace complete.
#   feed_exit_test.sh LUMATICK [LINE_BYTES]
set -u
program=$1
bytes=${2:-1000}
dir=$(mktemp -d)
feeder=
cleanup() {
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trace="$dir/trace.vcd"
# AddressSanitizer would keep every freed text aside (its quarantine, up to
# 256 MiB) and give it back only at the end: memory and the end would then
# measure the sanitizer. Its checks stay on.
if ldd "$program" 2>/dev/null | grep -q libasan; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
fi
mkfifo "$dir/feed"
yes "$(head -c "$bytes" /dev/zero | tr '\0' B)" >"$dir/feed" &
feeder=$!
QT_QPA_PLATFORM=offscreen "$program" --port sim --trace "$trace" --text-file - <"$dir/feed" >"$dir/out" 2>&1 &
pid=$!

rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"; }
# Up and scanning: the trace grows (at most 20 s).
for _ in $(seq 200); do
    [ -f "$trace" ] && [ "$(wc -l <"$trace")" -gt 1000 ] && break
    kill -0 "$pid" 2>/dev/null || { echo "ended early"; cat "$dir/out"; exit 1; }
    sleep 0.1
done
sleep 1
early=$(rss_kb)
sleep 2
late=$(rss_kb)
peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
echo "RSS ${early} kB, 2 s later ${late} kB, peak ${peak} kB"
if [ $((late - early)) -gt 4096 ] || [ "$peak" -gt $((256 * 1024)) ]; then
    echo "memory grew under the feed"; exit 1
fi

sent=$(date +%s%N)
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do
    [ $(($(date +%s%N) - sent)) -gt 5000000000 ] && break
    sleep 0.002
done
ended=$(date +%s%N)
status=0
wait "$pid" || status=$?
took=$(((ended - sent) / 1000000))
echo "ended ${took} ms after SIGTERM, status $status"
[ "$status" -eq 0 ] || { cat "$dir/out"; exit 1; }
[ "$took" -le 100 ] || { echo "more than 100 ms"; exit 1; }
case "$(tail -n 1 "$trace")" in
    \#*) ;;
    *) echo "trace cut short"; exit 1 ;;
esac
