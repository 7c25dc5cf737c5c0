#!/usr/bin/env bash
# A program started from a terminal ends on each ending signal (SIGINT,
# SIGTERM, SIGHUP as when the terminal closes, SIGQUIT) the way closing its
# window does: status 0, the port closed (the simulated line drops RTS and
# DTR) and the trace complete, so that sigrok reads it to its end.
#   signal_exit_test.sh PROGRAM SIGNAL [LINES]
# The signal is sent once the trace has more than LINES lines (default 0: as
# soon as it exists). Besides, by program:
#   lumatick  scrolls a text from the start (--text), which the trace carries
#   vudi      plays a picture opened as frames never saved: the recovery copy
#             holds them when it has ended (written on the way out, not
#             half a second later)
#   tapstep   sends a position's byte (--position) and runs a second time on
#             a pty: the pty is left without the exclusive use it claimed
set -u
program=$1
signal=$2
lines=${3:-0}
name=$(basename "$program")
dir=$(mktemp -d)
holder=
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trace="$dir/trace.vcd"
# Vudi keeps unsaved frames in the user's data folder; never the real one here.
export XDG_DATA_HOME="$dir/data"
fail() { echo "FAIL ($name, SIG$signal): $*"; [ -f "$dir/out" ] && cat "$dir/out"; exit 1; }

#           program   content from the start            baud of TXD
case "$name" in
    lumatick) args=(--text "HI");                         baud=115200 ;;
    vudi)     args=(--play "$dir/lit.png");              baud=115200 ;;
    tapstep)  args=(--position 3);                       baud=9600 ;;
    *)        args=();                                   baud=115200 ;;
esac
if [ "$name" = vudi ]; then
    # Seven by seven, every pixel white: one frame, every cell lit.
    python3 - "$dir/lit.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
raw = b"".join(b"\x00" + b"\xff" * 7 for _ in range(7))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 7, 7, 8, 0, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
fi

# run_until_signalled PORT [ARGS...]: starts the program, sends the signal
# once the line is busy, and checks the status.
run_until_signalled() {
    QT_QPA_PLATFORM=offscreen "$program" "$@" >"$dir/out" 2>&1 &
    pid=$!
    # Up and the line busy (at most 20 s).
    for _ in $(seq 200); do
        if [ "$1" = --port ] && [ "$2" = sim ]; then
            [ -f "$trace" ] && [ "$(wc -l <"$trace")" -gt "$lines" ] && break
        else
            grep -q "$name" "/proc/$pid/comm" 2>/dev/null && [ -n "$(ls -l /proc/$pid/fd 2>/dev/null | grep "$2")" ] && break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.2
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
}

run_until_signalled --port sim --trace "$trace" "${args[@]}"
grep -q '^\$enddefinitions \$end$' "$trace" || fail "trace has no header"
last=$(tail -n 1 "$trace")
case "$last" in
    \#*) ;;
    *) fail "trace does not end with the closing timestamp: $last" ;;
esac
if [ ${#args[@]} -gt 0 ] && command -v sigrok-cli >/dev/null; then
    decoded=$(sigrok-cli -I vcd -i "$trace" -P uart:rx=TXD:baudrate=$baud -A uart=rx-data 2>&1) ||
        fail "sigrok cannot read the trace: $(echo "$decoded" | tail -n 3)"
    [ -n "$decoded" ] || fail "sigrok finds no byte on TXD"
fi

case "$name" in
    vudi)
        copies=("$XDG_DATA_HOME"/vudi/recovery-*.vudi)
        [ -f "${copies[0]}" ] || fail "no recovery copy: $(ls -la "$XDG_DATA_HOME/vudi" 2>&1)"
        grep -q '"7f7f7f7f7f7f7f"' "${copies[0]}" || fail "the recovery copy is not the frames: $(cat "${copies[0]}")"
        ;;
    tapstep)
        # A pty pair held open by the test; the program takes its slave.
        python3 - "$dir/pty" <<'EOF' &
import os, pty, select, sys, time
master, slave = pty.openpty()
open(sys.argv[1] + ".tmp", "w").write(os.ttyname(slave) + "\n")
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
end = time.time() + 60
while time.time() < end:
    if select.select([master], [], [], 0.1)[0]:
        try:
            os.read(master, 65536)
        except OSError:
            time.sleep(0.05)
EOF
        holder=$!
        for _ in $(seq 50); do [ -s "$dir/pty" ] && break; sleep 0.1; done
        pty=$(cat "$dir/pty")
        [ -n "$pty" ] || fail "no pty to test on"
        run_until_signalled --port "$pty" --position 3
        # TIOCGEXCL: whether the tty is still claimed for exclusive use.
        excl=$(python3 -c '
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, 0x80045440, b"\0" * 4))[0])' "$pty") || fail "cannot look at $pty"
        [ "$excl" = 0 ] || fail "$pty is left claimed for exclusive use"
        ;;
esac
echo "ok ($name, SIG$signal): status 0, trace of $(wc -l <"$trace") lines ends with $last"
