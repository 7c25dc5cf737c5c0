#!/usr/bin/env bash
# The built programs started with content on the command line send from the
# start, with no click: Tapstep the byte of its --position and nothing else,
# Lumatick its --text, --symbol or the lines of standard input, Vudi with
# --play. Each then ends on SIGTERM with status 0 and a complete trace.
#   start_cli_test.sh LUMATICK VUDI TAPSTEP
set -u
lumatick=$1 vudi=$2 tapstep=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$dir/runtime"
# Vudi keeps unsaved frames in the user's data folder; never the real one here.
export XDG_DATA_HOME="$dir/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
    echo "FAIL: $*"
    echo "--- stderr"; cat "$dir/err"
    failures=$((failures + 1))
}

# started NAME PROGRAM ARGS... (standard input from $dir/in): runs the
# program on the simulated line for a second of line activity, then ends it.
# Leaves the trace in $dir/t.vcd; the status in $status.
started() {
    local case=$1 program=$2
    shift 2
    rm -f "$dir/t.vcd"
    "$program" --port sim --trace "$dir/t.vcd" "$@" <"$dir/in" >"$dir/out" 2>"$dir/err" &
    local pid=$!
    sleep 1.5
    kill -TERM "$pid" 2>/dev/null
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then fail "$(basename "$program") $case: status $status"; return 1; fi
    tail -n 1 "$dir/t.vcd" | grep -q '^#' || { fail "$(basename "$program") $case: the trace is not complete"; return 1; }
}

# How many times a wire changed in the trace (its first level, under
# $dumpvars, is no change).
changes() {
    awk -v wire="$1" '/^\$var/ && $5 == wire { id = $4 } /^\$dumpvars/ { initial = 1 } /^\$end/ { initial = 0 }
        !initial && id != "" && ($0 == "0" id || $0 == "1" id) { n++ } END { print n + 0 }' "$dir/t.vcd"
}

: >"$dir/in"
for k in 0 5 8; do
    started "--position $k" "$tapstep" --position "$k" || continue
    want=$(printf '%02x' $(( k == 8 ? 0 : (0xff << k) & 0xff )))
    # The trace counts in nanoseconds; a microsecond is fine enough at 9600 baud.
    sigrok-cli -I vcd:downsample=1000 -i "$dir/t.vcd" -P uart:rx=TXD:baudrate=9600 -A uart=rx-data 2>/dev/null |
        awk '{ print tolower($2) }' | sort | uniq -c >"$dir/bytes"
    if [ "$(wc -l <"$dir/bytes")" -ne 1 ] || ! grep -q " $want\$" "$dir/bytes" ||
        [ "$(awk '{ print $1 }' "$dir/bytes")" -lt 500 ]; then
        fail "tapstep --position $k: the line carried $(tr '\n' ' ' <"$dir/bytes"), expected only $want"
    else
        echo "ok: tapstep --position $k sends $(awk '{ print $1 }' "$dir/bytes") bytes 0x$want from the start, nothing else"
    fi
done

# The panel programs: DTR frames every column transfer.
check_panel() {
    local case=$1
    shift
    started "$case" "$@" || return
    local n
    n=$(changes DTR)
    if [ "$n" -lt 200 ]; then fail "$(basename "$1") $case: $n DTR changes, the scan did not start"
    else echo "ok: $(basename "$1") $case scans from the start ($n DTR changes)"
    fi
}
check_panel "--text" "$lumatick" --text "Hello"
check_panel "--symbol" "$lumatick" --symbol "ж"
printf 'first line\nsecond line\n' >"$dir/in"
check_panel "--text-file - (the input ends; the last line stays)" "$lumatick" --text-file -
printf 'news\n' >"$dir/news.txt"
: >"$dir/in"
check_panel "--text-file FILE" "$lumatick" --text-file "$dir/news.txt"
check_panel "--play" "$vudi" --play
# --loops: the program ends by itself, with status 0 and a complete trace.
# " AB  " is 28 steps a pass: two passes at 20 ms a step take 1.12 s.
rm -f "$dir/t.vcd"
: >"$dir/in"
SECONDS=0
timeout 20 "$lumatick" --port sim --trace "$dir/t.vcd" --text ab --scroll-ms 20 --loops 2 <"$dir/in" >"$dir/out" 2>"$dir/err"
status=$?
if [ "$status" -ne 0 ]; then fail "lumatick --loops 2: status $status"
elif ! tail -n 1 "$dir/t.vcd" | grep -q '^#'; then fail "lumatick --loops 2: the trace is not complete"
else echo "ok: lumatick --loops 2 --scroll-ms 20 ended by itself with status 0 after ${SECONDS} s"
fi
# A followed file that is not there is said once; the program waits for it.
started "--text-file of a missing file" "$lumatick" --text-file "$dir/missing.txt" &&
    if [ "$(grep -c "^lumatick: $dir/missing.txt: no such file" "$dir/err")" -ne 1 ] || [ "$(changes TXD)" -ne 0 ]; then
        fail "lumatick --text-file of a missing file: $(changes TXD) TXD changes"
    else
        echo "ok: lumatick --text-file of a missing file: said once, nothing sent: $(head -n 1 "$dir/err")"
    fi
# Without any of them, nothing is sent, as always (the control lines only
# go up at the open and down at the close).
: >"$dir/in"
for program in "$lumatick" "$vudi" "$tapstep"; do
    started "with no start option" "$program" || continue
    n=$(changes TXD)
    [ "$n" -eq 0 ] && echo "ok: $(basename "$program") with no start option sends nothing" ||
        fail "$(basename "$program") with no start option: $n changes on TXD"
done

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all cases passed"
