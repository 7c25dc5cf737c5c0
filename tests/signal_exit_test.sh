#!/usr/bin/env bash
# A program started from a terminal ends on SIGINT or SIGTERM the way closing
# its window does: status 0, the port closed (the simulated line drops RTS and
# DTR) and the trace complete.
#   signal_exit_test.sh PROGRAM SIGNAL [LINES]
# The signal is sent once the trace has more than LINES lines (default 0: as
# soon as it exists; a program sends nothing before its first command).
set -u
program=$1
signal=$2
lines=${3:-0}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trace="$dir/trace.vcd"
# Vudi keeps unsaved frames in the user's data folder; never the real one here.
export XDG_DATA_HOME="$dir/data"

QT_QPA_PLATFORM=offscreen "$program" --port sim --trace "$trace" >"$dir/out" 2>&1 &
pid=$!
# Wait until the program is up and the line is busy (at most 20 s).
for _ in $(seq 200); do
    [ -f "$trace" ] && [ "$(wc -l <"$trace")" -gt "$lines" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -"$signal" "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "exit status $status after SIG$signal"; cat "$dir/out"; exit 1
fi
grep -q '^\$enddefinitions \$end$' "$trace" || { echo "trace has no header"; exit 1; }
last=$(tail -n 1 "$trace")
case "$last" in
    \#*) ;;
    *) echo "trace does not end with the closing timestamp: $last"; exit 1 ;;
esac
echo "ok: status 0, trace of $(wc -l <"$trace") lines ends with $last"
