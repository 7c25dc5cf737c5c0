#!/usr/bin/env bash
# The built programs with the FTDI ports: --port ftdi with no chip on the
# machine ends with status 1 and "no FTDI device found"; bad FTDI and
# bit-bang names are usage errors; the simulated chip scans the panel, and
# its trace reads as 0xFF clock bytes at 115200 baud.
#   bitbang_cli_test.sh LUMATICK VUDI TAPSTEP PANEL_DEMO
#
# A machine with an FTDI chip plugged in skips the test (status 77): a test
# never drives real hardware.
set -u
lumatick=$1 vudi=$2 tapstep=$3 demo=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0

if "$lumatick" --list-ports | grep -q '^ftdi'; then
    echo "an FTDI chip is plugged in: not driving it from a test"
    exit 77
fi

run() {  # NAME EXPECTED_STATUS PATTERN PROGRAM ARGS...
    local case=$1 want=$2 pattern=$3 program=$4
    shift 4
    local name
    name=$(basename "$program")
    timeout 20 "$program" "$@" >"$dir/out" 2>"$dir/err"
    local status=$?
    if [ "$status" -ne "$want" ] || ! grep "^$name: " "$dir/err" | grep -qF -- "$pattern"; then
        echo "FAIL: $name $case: status $status (expected $want), stderr:"; cat "$dir/err"
        failures=$((failures + 1))
        return
    fi
    echo "ok: $name $case → $status: $(grep "^$name: " "$dir/err" | head -n 1)"
}

for program in "$lumatick" "$vudi" "$tapstep"; do
    run "--port ftdi, no chip" 1 "ftdi: no FTDI device found" "$program" --port ftdi
    run "--port ftdi:SERIAL, no chip" 1 "no FTDI device found" "$program" --port ftdi:A50285BI
    run "--port ftdi: without a serial" 2 "serial number" "$program" --port ftdi:
    run "--port ftdi --trace" 2 "--port sim" "$program" --port ftdi --trace "$dir/t.vcd"
    run "sim:adapter=bogus" 2 "ft232r-bitbang" "$program" --port sim:adapter=bogus
    run "the bit-bang adapter flooded" 2 "receive line" "$program" --port sim:adapter=ft232r-bitbang,flood=100
done
"$lumatick" --help | grep -q "ttyUSB" || { echo "FAIL: --help does not say /dev/ttyUSB* goes away"; failures=$((failures + 1)); }

# The test pattern on the simulated chip, stopped by SIGTERM: status 0, the
# note that the chip's clock is not its table's, and a trace of clock bytes
# only. The chip ticks at a quarter of its table's rate, as measured on
# FT232Rs; its jitter is kept within what a UART decoder tolerates at four
# or five ticks a bit (the panel itself only counts falling edges).
trace="$dir/scan.vcd"
"$demo" --port sim:adapter=ft232r-bitbang,clock=4,jitter=0.5 --trace "$trace" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 200); do
    [ -f "$trace" ] && [ "$(wc -l <"$trace")" -gt 2000 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: panel-demo on the simulated chip: status $status"; cat "$dir/out"; failures=$((failures + 1))
elif ! grep -q "states per baud of its rate generator, not the 16" "$dir/out"; then
    echo "FAIL: no note on the chip's measured clock:"; cat "$dir/out"; failures=$((failures + 1))
elif command -v sigrok-cli >/dev/null; then
    sigrok-cli -I vcd -i "$trace" -P uart:rx=TXD:baudrate=115200 -A uart=rx-data 2>/dev/null | sort | uniq -c >"$dir/bytes"
    if [ "$(wc -l <"$dir/bytes")" -ne 1 ] || ! grep -q 'FF$' "$dir/bytes"; then
        echo "FAIL: the trace does not read as clock bytes:"; cat "$dir/bytes"; failures=$((failures + 1))
    else
        echo "ok: panel-demo on the simulated chip: $(cat "$dir/bytes")"
    fi
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
