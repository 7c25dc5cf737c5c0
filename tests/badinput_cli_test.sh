#!/usr/bin/env bash
# The built programs against a bad command line and ports that cannot be
# driven: each case ends with the right status and a message that names the
# device (or the option) and the reason, never with a crash or a hang.
#   badinput_cli_test.sh LUMATICK VUDI TAPSTEP PTY_HOLDER
#
# Every run names a harmless port (sim, /dev/null, a pty): with no --port a
# program drives COM1, and COM1 on a build machine may be its console.
set -u
lumatick=$1 vudi=$2 tapstep=$3 holder=$4
dir=$(mktemp -d)
holder_pid=
first_pid=
cleanup() {
    [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$dir/runtime"
# Vudi keeps unsaved frames in the user's data folder; never the real one here.
export XDG_DATA_HOME="$dir/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The programs' UUCP lock files go here, never to /run/lock.
export PANEL_LOCK_DIR="$dir/lock"
mkdir "$PANEL_LOCK_DIR"
failures=0

fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$dir/out"
    echo "--- stderr"; cat "$dir/err"
    failures=$((failures + 1))
}

# run NAME EXPECTED_STATUS PATTERN PROGRAM ARGS...: the status must match,
# and stderr must hold a line starting with the program's name that
# contains PATTERN (a fixed string). A usage error (2) is in one style: that
# line and "Try 'NAME --help'.", nothing else.
run() {
    local case=$1 want=$2 pattern=$3 program=$4
    shift 4
    local name
    name=$(basename "$program")
    timeout 20 "$program" "$@" >"$dir/out" 2>"$dir/err"
    local status=$?
    if [ "$status" -eq 124 ]; then fail "$name $case: hung (killed after 20 s)"; return; fi
    if [ "$status" -ne "$want" ]; then fail "$name $case: status $status, expected $want"; return; fi
    if [ "$want" -eq 2 ] && [ -s "$dir/out" ]; then fail "$name $case: a usage error printed on stdout"; return; fi
    if [ "$want" -eq 2 ] && { [ "$(wc -l <"$dir/err")" -ne 2 ] || [ "$(sed -n 2p "$dir/err")" != "Try '$name --help'." ]; }; then
        fail "$name $case: not the usage error's two lines"; return
    fi
    if ! grep "^$name: " "$dir/err" | grep -qF -- "$pattern"; then
        fail "$name $case: no '$name: …$pattern…' on stderr"; return
    fi
    # One style: "program: what: why", lower case after the colon unless a
    # device or file is named first (COM1, a path).
    local text
    text=$(grep "^$name: " "$dir/err" | head -n 1)
    text=${text#"$name: "}
    if [[ $text =~ ^[A-Z][a-z] ]] && [[ ! $text =~ ^COM[0-9] ]]; then
        fail "$name $case: '$text' does not start in lower case"; return
    fi
    echo "ok: $name $case → $status: $(grep "^$name: " "$dir/err" | head -n 1)"
}

touch "$dir/regular-file"
for program in "$lumatick" "$vudi" "$tapstep"; do
    # Usage errors: status 2, what is wrong, and nothing on stdout.
    run "unknown option" 2 "unknown option '--bogus'" "$program" --port sim --bogus
    run "--port at the end" 2 "--port needs a port name" "$program" --port sim --port
    run "--port twice" 2 "--port is given more than once" "$program" --port sim --port sim:flood=10
    run "COM0" 2 "'COM0' is not a port name" "$program" --port COM0
    # Only Vudi is of use without a port.
    [ "$program" != "$vudi" ] && run "--port none" 2 "--port none: $(basename "$program") needs a port" "$program" --port none
    # Vudi takes one file to open; a second argument is the stray one.
    if [ "$program" = "$vudi" ]; then
        run "stray argument" 2 "unexpected argument 'stray'" "$program" --port sim "$dir/regular-file" stray
    else
        run "stray argument" 2 "unexpected argument 'stray'" "$program" --port sim stray
    fi
    run "--trace without --port sim" 2 "--port sim" "$program" --port /dev/null --trace "$dir/t.vcd"
    run "--trace with its value missing" 2 "--trace" "$program" --port sim --trace
    run "sim:bogus" 2 "bogus" "$program" --port sim:bogus
    run "sim:unplug-after=soon" 2 "unplug-after" "$program" --port sim:unplug-after=soon

    # Ports that cannot be opened: status 1, the device and the reason.
    run "--port a directory" 1 "/tmp is not a serial device" "$program" --port /tmp
    run "--port a regular file" 1 "$dir/regular-file is not a serial device" "$program" --port "$dir/regular-file"
    run "--port a missing path" 1 "$dir/missing: no such device" "$program" --port "$dir/missing"
    run "--port /dev/null" 1 "/dev/null is not a serial device" "$program" --port /dev/null
    # COM99 is /dev/ttyS98, which no machine here has: the lookup fails
    # before anything is opened. Where it exists it is left alone.
    if [ -e /dev/ttyS98 ]; then
        echo "skipped: COM99 (/dev/ttyS98 exists here)"
    else
        run "--port COM99" 1 "COM99 (/dev/ttyS98): no such device" "$program" --port COM99
    fi

    # A trace that cannot be written: refused before the window opens.
    run "--trace into a missing folder" 1 "/nonexistent-dir/x.vcd" "$program" --port sim --trace /nonexistent-dir/x.vcd
    [ -e /nonexistent-dir ] && fail "a folder was created for the trace"
    run "--trace naming a folder" 1 "/tmp: Is a directory" "$program" --port sim --trace /tmp
    # Writes that fail (a full disk) show at the latest when the trace is
    # finished: the program ends with 1 and says so.
    name=$(basename "$program")
    timeout 20 "$program" --port sim --trace /dev/full >"$dir/out" 2>"$dir/err" &
    pid=$!
    sleep 1.5
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 1 ] || ! grep "^$name: " "$dir/err" | grep -qF "/dev/full"; then
        fail "$name --trace /dev/full: status $status"
    else
        echo "ok: $name --trace /dev/full → 1: $(grep "^$name: " "$dir/err" | head -n 1)"
    fi

    # Informational options work with no display at all.
    for option in --help --version --list-ports; do
        name=$(basename "$program")
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --port /dev/null "$option" \
            >"$dir/out" 2>"$dir/err"
        status=$?
        if [ "$status" -ne 0 ] || [ ! -s "$dir/out" ]; then
            fail "$name $option without a display: status $status"
        else
            echo "ok: $name $option without a display → 0, $(wc -l <"$dir/out") lines"
        fi
    done
done

# Each program's own start options: contradicting each other, out of range,
# without their value.
run "--text with --symbol" 2 "--symbol and --text" "$lumatick" --port sim --text a --symbol b
run "--text-file with --text" 2 "--text and --text-file" "$lumatick" --port sim --text-file "$dir/regular-file" --text a
run "--text-file with --symbol" 2 "--symbol and --text-file" "$lumatick" --port sim --symbol b --text-file -
run "--text twice" 2 "--text is given more than once" "$lumatick" --port sim --text a --text b
run "--symbol empty" 2 "--symbol needs a character" "$lumatick" --port sim --symbol ""
run "--text-file empty" 2 "--text-file needs a file name" "$lumatick" --port sim --text-file ""
run "--text without its value" 2 "--text" "$lumatick" --port sim --text
for v in 19 1001 x ""; do
    run "--scroll-ms '$v'" 2 "--scroll-ms takes a whole number from 20 to 1000, not '$v'" "$lumatick" --port sim --scroll-ms="$v"
done
for program in "$lumatick" "$vudi"; do
    for v in 9 101 x; do
        run "--brightness '$v'" 2 "--brightness takes a whole number from 10 to 100, not '$v'" "$program" --port sim --brightness="$v"
    done
    for v in 22:00-22:00 25:00-07:00 22-07; do
        run "--quiet-hours '$v'" 2 "--quiet-hours takes two different times as HH:MM-HH:MM (22:00-07:00), not '$v'" "$program" --port sim --quiet-hours="$v"
    done
done
for program in "$lumatick" "$vudi" "$tapstep"; do
    run "--mqtt of another scheme" 2 "--mqtt takes mqtt://[USER@]HOST[:PORT][/BASE] or mqtts://…, not 'http://h'" "$program" --port sim --mqtt http://h
    run "--mqtt without a host" 2 "--mqtt takes" "$program" --port sim --mqtt mqtt://
    run "--mqtt with port 0" 2 "--mqtt: '0' is not a port number" "$program" --port sim --mqtt mqtt://h:0
    run "--mqtt with a wildcard base" 2 "holds a wildcard" "$program" --port sim --mqtt "mqtt://h/a/#"
    run "--mqtt without its value" 2 "--mqtt needs a broker's URL" "$program" --port sim --mqtt
    run "--mqtt-ca without TLS" 2 "--mqtt-ca is for a TLS broker" "$program" --port sim --mqtt mqtt://h --mqtt-ca "$dir/regular-file"
    run "--mqtt-password-file alone" 2 "--mqtt-password-file goes with --mqtt" "$program" --port sim --mqtt-password-file "$dir/regular-file"
    run "--mqtt-password-file without a user" 2 "needs a user name" "$program" --port sim --mqtt mqtt://h --mqtt-password-file "$dir/regular-file"
done
run "--pause-ms -1" 2 "--pause-ms takes a whole number" "$lumatick" --port sim --pause-ms=-1
run "--loops 0" 2 "--loops takes a whole number" "$lumatick" --port sim --text a --loops 0
run "--loops with --symbol" 2 "--loops counts passes of a scrolling text" "$lumatick" --port sim --symbol a --loops 1
# A FIFO nobody writes to or a device holds no text to read whole; opening
# one to read would wait for good.
mkfifo "$dir/fifo"
run "--text-file a FIFO" 1 "$dir/fifo: is a FIFO" "$lumatick" --port sim --text-file "$dir/fifo"
run "--text-file a device" 1 "/dev/zero: is a device" "$lumatick" --port sim --text-file /dev/zero

# A file name that is not UTF-8 (Latin-1 "été") is the file of that name,
# byte for byte: read, exported, followed.
latin1=$'\xe9t\xe9'
printf '{"format": "vudi-animation", "version": 1, "periodMs": 50, "editFrame": 0, "frames": ["7f000000000000"]}' \
    >"$dir/$latin1.vudi"
if timeout 20 "$vudi" --export "$dir/$latin1.h" "$dir/$latin1.vudi" 2>"$dir/err" && grep -q 0x7f "$dir/$latin1.h"; then
    echo "ok: vudi --export of a Latin-1 file name → the header beside it"
else
    fail "vudi --export of a Latin-1 file name: $(cat "$dir/err")"
fi
printf 'HELLO\n' >"$dir/$latin1.txt"
timeout -s TERM 2 "$lumatick" --port sim --text-file "$dir/$latin1.txt" >/dev/null 2>"$dir/err"
if [ -s "$dir/err" ] && grep -q "^lumatick: " "$dir/err"; then
    fail "lumatick --text-file of a Latin-1 file name: $(cat "$dir/err")"
else
    echo "ok: lumatick --text-file of a Latin-1 file name → followed without a word"
fi
for k in 9 -1 x "" 03 " 3" 1.5; do
    run "--position '$k'" 2 "not '$k'" "$tapstep" --port sim --position="$k"
done
run "--position twice" 2 "--position is given more than once" "$tapstep" --port sim --position 1 --position 2
run "--position without its value" 2 "--position" "$tapstep" --port sim --position
run "--play with a value" 2 "--play" "$vudi" --port sim --play=yes
# Vudi's export uses neither a window nor a port.
printf '{"format": "vudi-animation", "version": 1, "periodMs": 100, "editFrame": 0, "frames": []}' >"$dir/a.vudi"
run "--export with --play" 2 "--export and --play contradict each other" "$vudi" --play --export "$dir/x.h" "$dir/a.vudi"
run "--export with --port" 2 "--export and --port contradict each other" "$vudi" --port sim --export "$dir/x.h" "$dir/a.vudi"
[ -e "$dir/x.h" ] && fail "vudi: a contradicted export was written"

# A pty has no modem lines: the panel programs say so and end with 1.
"$holder" 200 >"$dir/pty" &
holder_pid=$!
for _ in $(seq 50); do [ -s "$dir/pty" ] && break; sleep 0.1; done
pty=$(head -n 1 "$dir/pty")
if [ -z "$pty" ]; then
    echo "FAIL: no pty to test on"; failures=$((failures + 1))
else
    for program in "$lumatick" "$vudi"; do
        run "--port a pty (no modem lines)" 1 "$pty: this device has no modem control lines" "$program" --port "$pty"
    done
    # Tapstep touches no modem line, so it can hold the pty; every second
    # instance is then turned away, by the UUCP lock file it wrote (the PID
    # as ten digits), which names it. A stale lock (its process gone) is
    # taken over; SIGTERM removes the lock.
    lock="$PANEL_LOCK_DIR/LCK..$(echo "${pty#/dev/}" | tr / _)"
    sh -c 'exit 0' & stale=$!; wait "$stale"
    printf '%10d\n' "$stale" >"$lock"
    "$tapstep" --port "$pty" >"$dir/first.out" 2>"$dir/first.err" &
    first_pid=$!
    sleep 2
    if ! kill -0 "$first_pid" 2>/dev/null; then
        echo "FAIL: tapstep could not hold the pty:"; cat "$dir/first.err"; failures=$((failures + 1))
    else
        if [ "$(cat "$lock" 2>/dev/null)" != "$(printf '%10d' "$first_pid")" ]; then
            fail "the stale lock was not taken over: $(cat "$lock" 2>/dev/null)"
        else
            echo "ok: the stale lock taken over, $lock holds the PID"
        fi
        for program in "$lumatick" "$vudi" "$tapstep"; do
            run "--port a pty in use" 1 "$pty: port busy: process $first_pid (tapstep) holds its lock file" "$program" --port "$pty"
        done
        kill -TERM "$first_pid"
        status=0
        wait "$first_pid" || status=$?
        [ "$status" -eq 0 ] || { echo "FAIL: the holding tapstep ended with $status"; failures=$((failures + 1)); }
        if [ -e "$lock" ]; then fail "the lock file is left after SIGTERM"; else echo "ok: the lock file gone after SIGTERM"; fi
    fi
    first_pid=
fi
# The console itself is refused by the tty backend; that is covered on a
# fake console list in tty_port_tests, never tried on this machine's own.

# The device unplugged before anything was sent (no command can be given
# headless): the panel programs, which do not touch the port before their
# first command, report nothing; Tapstep, which watches its port meanwhile,
# says once that the device is gone. Each idles instead of spinning, and
# SIGTERM ends it with status 0.
ticks_per_second=$(getconf CLK_TCK)
for program in "$lumatick" "$vudi" "$tapstep"; do
    name=$(basename "$program")
    "$program" --port sim:unplug-after=300ms >"$dir/out" 2>"$dir/err" &
    pid=$!
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then fail "$name with sim:unplug-after ended by itself"; continue; fi
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 2
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    busy=$(( (after - before) * 100 / (2 * ticks_per_second) ))
    if [ "$status" -ne 0 ]; then fail "$name with sim:unplug-after: status $status after SIGTERM"
    elif [ "$name" != tapstep ] && grep -q "^$name: " "$dir/err"; then
        fail "$name with sim:unplug-after reported an error with nothing sent"
    elif [ "$name" = tapstep ] && [ "$(grep -c "^tapstep: the line can no longer be driven: .*unplugged" "$dir/err")" -ne 1 ]; then
        fail "tapstep with sim:unplug-after did not say once that the device is gone: $(cat "$dir/err")"
    elif [ "$busy" -gt 50 ]; then fail "$name with sim:unplug-after spins: ${busy}% of a core while idle"
    else echo "ok: $name sim:unplug-after=300ms idle → ${busy}% of a core, status 0 on SIGTERM"
    fi
done

# The device unplugged mid-run needs a first command, and headless there is
# nobody to give it: on a virtual X screen (when Xvfb and xdotool are here)
# each program gets its command by a click, the device goes at 3 s, and then
# the output stops, one message names the device and the reason (the dialog
# stays open, as for a user), the program idles and SIGTERM ends it with 0.
# A window manager (openbox, when it is here) frames the windows as on a
# desktop: Vudi's outer width, frame included, must come out at 4060 twips
# although the frame is known only after the window has been shown.
xvfb_pid=
wm_pid=
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    exec 3>"$dir/displayfd"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$dir/displayfd" ] && break; sleep 0.1; done
fi
if [ -z "$xvfb_pid" ] || [ ! -s "$dir/displayfd" ]; then
    echo "skipped: the device unplugged mid-run (needs Xvfb and xdotool)"
else
    display=":$(head -n 1 "$dir/displayfd")"
    if command -v openbox >/dev/null && command -v xprop >/dev/null; then
        DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
        wm_pid=$!
        for _ in $(seq 50); do
            DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.1
        done
    else
        echo "skipped: the outer width under a window manager (needs openbox and xprop)"
    fi
    # program title client-height-in-twips click-x click-y (twips, client area) [typed text]
    while read -r program title height_twips cx cy typed; do
        name=$(basename "$program")
        trace="$dir/$name.vcd"
        env -u QT_QPA_PLATFORM DISPLAY="$display" timeout 60 "$program" --port sim:unplug-after=3s --trace "$trace" \
            >"$dir/out" 2>"$dir/err" &
        pid=$!
        wid=
        for _ in $(seq 100); do
            wid=$(DISPLAY="$display" xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
            [ -n "$wid" ] && break
            sleep 0.1
        done
        if [ -z "$wid" ]; then fail "$name: no window on the virtual screen"; kill "$pid"; wait "$pid"; continue; fi
        # A window may still be narrowed after it first shows (Vudi sets its
        # outer width once shown; a sanitized build is slow): wait until its
        # geometry holds still before working out where to click.
        previous=
        for _ in $(seq 50); do
            sleep 0.3
            geometry=$(DISPLAY="$display" xdotool getwindowgeometry --shell "$wid")
            [ "$geometry" = "$previous" ] && break
            previous=$geometry
        done
        eval "$geometry"
        # The client's height in pixels gives the screen's twips per pixel
        # (a frame makes the client narrower, never lower).
        read -r px py < <(awk -v h="$HEIGHT" -v th="$height_twips" -v x="$cx" -v y="$cy" \
            'BEGIN { printf "%d %d\n", x * h / th, y * h / th }')
        if [ -n "$wm_pid" ] && [ "$title" = Vudi ]; then
            read -r left right _ < <(DISPLAY="$display" xprop -id "$wid" _NET_FRAME_EXTENTS | tr -d , |
                awk '{ print $3, $4 }')
            outer=$((WIDTH + left + right))
            want=$(awk -v h="$HEIGHT" -v th="$height_twips" 'BEGIN { printf "%d\n", 4060 * h / th + 0.5 }')
            if [ -z "$left" ] || [ "$left$right" = 00 ]; then fail "vudi: no frame from the window manager"
            elif [ "$outer" -ne "$want" ]; then
                fail "vudi: outer width $outer px (client $WIDTH, frame $left + $right), expected $want px = 4060 twips"
            else echo "ok: vudi under a window manager: outer width $outer px = 4060 twips (client $WIDTH, frame $left + $right)"
            fi
        fi
        # Relative to the window: under a frame the reported position is the frame's.
        DISPLAY="$display" xdotool mousemove --window "$wid" "$px" "$py" click 1
        if [ "$typed" != "-" ]; then
            sleep 0.5
            DISPLAY="$display" xdotool type --delay 50 "$typed"
            DISPLAY="$display" xdotool key Return
        fi
        for _ in $(seq 80); do grep -q "^$name: " "$dir/err" && break; sleep 0.1; done
        sleep 0.5
        if ! kill -0 "$pid" 2>/dev/null; then fail "$name ended by itself after the unplug"; wait "$pid"; continue; fi
        before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        sleep 1
        after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        kill -TERM "$pid"
        status=0
        wait "$pid" || status=$?
        busy=$(( (after - before) * 100 / ticks_per_second ))
        reports=$(grep -c "^$name: " "$dir/err")
        # The last change on TXD, in seconds of line time, and how many there were.
        read -r changes last < <(awk '/^\$var/ && $5 == "TXD" { id = $4 }
            /^#/ { t = substr($0, 2) }
            id != "" && ($0 == "0" id || $0 == "1" id) { last = t; n++ }
            END { printf "%d %.3f\n", n, last / 1e9 }' "$trace")
        if [ "$status" -ne 0 ]; then fail "$name after the unplug: status $status on SIGTERM"
        elif [ "$reports" -ne 1 ]; then fail "$name after the unplug: $reports messages, expected 1"
        elif ! grep "^$name: " "$dir/err" | grep -q "sim.*unplugged"; then fail "$name: the message does not name the device and the reason"
        elif [ "$changes" -lt 100 ]; then fail "$name: the click sent nothing ($changes changes on TXD)"
        elif awk -v l="$last" 'BEGIN { exit !(l > 3.1) }'; then fail "$name: TXD still changed at ${last} s, after the unplug at 3 s"
        elif [ "$busy" -gt 50 ]; then fail "$name after the unplug spins: ${busy}% of a core"
        else echo "ok: $name unplugged mid-run → output stopped at ${last} s, one message, ${busy}% of a core, status 0 on SIGTERM: $(grep "^$name: " "$dir/err")"
        fi
    done <<LIST
$lumatick Lumatick 2745 3187 367 AB
$vudi Vudi 2625 3307 2347 -
$tapstep Tapstep 2880 3007 727 -
LIST
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all cases passed"
