#!/usr/bin/env bash
# What a new user meets when a program starts: no display; a port that cannot
# be opened (the dialog's choices); the focus at start; the windows on a small
# screen and at a scale of 2.
#   first_start_test.sh LUMATICK VUDI TAPSTEP
#
# No run names a real serial device: the port that cannot be opened is a
# missing path, the others are sim.
set -u
lumatick=$1 vudi=$2 tapstep=$3
dir=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$dir/runtime"
# Vudi keeps unsaved frames in the user's data folder; never the real one here.
export XDG_DATA_HOME="$dir/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
    echo "FAIL: $*"
    [ -s "$dir/err" ] && { echo "--- stderr"; cat "$dir/err"; }
    failures=$((failures + 1))
}

# --- No display: one line on stderr and status 1, before any port is opened.
# A display number nobody serves.
unused=9
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done
while read -r program display want; do
    name=$(basename "$program")
    if [ "$display" = - ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --port sim >"$dir/out" 2>"$dir/err"
    else
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" timeout 20 "$program" --port sim \
            >"$dir/out" 2>"$dir/err"
    fi
    status=$?
    if [ "$status" -ne 1 ]; then fail "$name, display '$display': status $status, expected 1"
    elif [ "$(cat "$dir/err")" != "$name: $want" ]; then fail "$name, display '$display': not the one line '$name: $want'"
    else echo "ok: $name, display '$display' → 1: $(cat "$dir/err")"
    fi
done <<LIST
$lumatick - no display: set DISPLAY
$vudi - no display: set DISPLAY or use --export
$tapstep - no display: set DISPLAY
$lumatick :$unused cannot open display ':$unused'
$vudi :$unused cannot open display ':$unused'
$tapstep :$unused cannot open display ':$unused'
LIST
# Vudi's export needs no display at all.
cat >"$dir/wave.vudi" <<'VUDI'
{"format": "vudi-animation", "version": 1, "periodMs": 50, "editFrame": 1, "frames": ["01020408102040", "7f00000000007f"]}
VUDI
for suffix in h png gif; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$vudi" --export "$dir/wave.$suffix" "$dir/wave.vudi" \
        >"$dir/out" 2>"$dir/err"
    status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$dir/wave.$suffix" ]; then fail "vudi --export .$suffix without a display: status $status"
    else echo "ok: vudi --export .$suffix without a display → 0, $(wc -c <"$dir/wave.$suffix") bytes"
    fi
done
grep -q "WAVE_FRAME_COUNT 2" "$dir/wave.h" || fail "vudi --export without a display: the header does not hold the 2 frames"

# --- On a virtual X screen with a window manager.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v openbox >/dev/null ||
    ! command -v xwininfo >/dev/null || ! command -v xprop >/dev/null; then
    echo "skipped: the dialog, the focus and the small screen (need Xvfb, openbox, xdotool, xwininfo, xprop)"
    [ "$failures" -ne 0 ] && { echo "$failures failure(s)"; exit 1; }
    exit 0
fi

# screen WxH: a fresh Xvfb screen of that size with openbox on it; sets $display.
screen() {
    stop_screen
    rm -f "$dir/displayfd"
    exec 3>"$dir/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$dir/displayfd" ] && break; sleep 0.1; done
    display=":$(head -n 1 "$dir/displayfd")"
    DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    # The window manager has announced itself, but may still be setting up:
    # a window mapped meanwhile is placed by other rules.
    sleep 1
}
stop_screen() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    wm_pid= xvfb_pid=
}
x() { DISPLAY="$display" "$@"; }
# start PROGRAM ARGS...: the program on the screen, in the background.
start() {
    env -u QT_QPA_PLATFORM DISPLAY="$display" timeout 60 "$@" >"$dir/out" 2>"$dir/err" &
    program_pid=$!
}
# ended: waits for the program to end by itself (10 s at most); its status in $status.
ended() {
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    status=0
    wait "$program_pid" || status=$?
    program_pid=
}
# stop: SIGTERM, as a user closing the program; its status in $status.
stop() {
    kill -TERM "$program_pid" 2>/dev/null
    ended
}
# press WID KEY: the key as a user types it, once the window has the focus.
press() {
    for _ in $(seq 50); do [ "$(x xdotool getwindowfocus 2>/dev/null)" = "$1" ] && break; sleep 0.1; done
    x xdotool key "$2"
}
# window TITLE: the id of the visible window of that exact title (10 s at most),
# once its geometry holds still (a window may be moved onto the screen in its
# first moments); empty if there is none.
window() {
    local wid= previous= geometry
    for _ in $(seq 100); do
        wid=$(x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -z "$wid" ] && return
    for _ in $(seq 20); do
        sleep 0.4
        geometry=$(x xwininfo -id "$wid" | grep -E 'Absolute|Width|Height')
        [ "$geometry" = "$previous" ] && break
        previous=$geometry
    done
    echo "$wid"
}
# client WID: left top width height of the window's client area.
client() { x xwininfo -id "$1" | awk '/Absolute upper-left X/ { l = $NF } /Absolute upper-left Y/ { t = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print l, t, w, h }'; }
# outer WID: left top right bottom (exclusive) of the window with its frame.
outer() {
    local l t w h fl fr ft fb
    read -r l t w h < <(client "$1")
    read -r fl fr ft fb < <(x xprop -id "$1" _NET_FRAME_EXTENTS | tr -d , | awk '{ print $3, $4, $5, $6 }')
    echo $((l - ${fl:-0})) $((t - ${ft:-0})) $((l + w + ${fr:-0})) $((t + h + ${fb:-0}))
}

screen 1600x1200

# --- The port cannot be opened: the dialog's choices. Escape quits with 1 as
# before; "Use the simulated hardware" runs on sim, its window beside.
missing="$dir/missing-port"
while read -r program title companion; do
    name=$(basename "$program")
    start "$program" --port "$missing"
    dialog=$(window "$title")
    if [ -z "$dialog" ]; then fail "$name, port missing: no dialog"; stop; continue; fi
    press "$dialog" Escape
    ended
    if [ "$status" -ne 1 ]; then fail "$name, port missing, Escape: status $status, expected 1"
    # (A sanitized build adds its own report after the program's lines.)
    elif [ "$(grep "^$name: " "$dir/err")" != "$name: $missing: no such device" ]; then fail "$name, port missing: the message"
    else echo "ok: $name, port missing, Escape → 1: $(cat "$dir/err")"
    fi

    start "$program" --port "$missing"
    dialog=$(window "$title")
    [ -n "$dialog" ] && press "$dialog" alt+s
    device=$(window "$title — $companion")
    if [ -z "$dialog" ] || [ -z "$device" ]; then fail "$name, port missing, simulated hardware: no $companion window"
    elif ! kill -0 "$program_pid" 2>/dev/null; then fail "$name, port missing, simulated hardware: ended"
    else
        stop
        if [ "$status" -ne 0 ]; then fail "$name on the simulated hardware chosen: status $status on SIGTERM"
        else echo "ok: $name, port missing, \"Use the simulated hardware\" → runs with its $companion, 0 on SIGTERM"
        fi
    fi
    [ -n "$program_pid" ] && stop
done <<LIST
$lumatick Lumatick simulated panel
$vudi Vudi simulated panel
$tapstep Tapstep simulated level meter
LIST

# "Edit without the panel" (Vudi): drawn with a click, saved with Ctrl+S and
# exported with Ctrl+E through the file dialog and the export options, as a
# user would.
start "$vudi" --port "$missing"
dialog=$(window Vudi)
[ -n "$dialog" ] && press "$dialog" alt+e
sleep 0.5
main=$(window Vudi)
if [ -z "$dialog" ] || [ -z "$main" ] || [ "$main" = "$dialog" ]; then fail "vudi, \"Edit without the panel\": no window"
else
    # The top left cell: row 0 of column 0.
    x xdotool mousemove --window "$main" 22 15 click 1
    sleep 0.3
    for file in drawn.vudi drawn.h; do
        case $file in *.vudi) key=ctrl+s ;; *) key=ctrl+e ;; esac
        press "$main" "$key"
        sleep 1
        x xdotool type --delay 10 "$dir/$file"
        x xdotool key Return
        # A byte export asks its options next; Return exports with the ones offered.
        if [ "$key" = ctrl+e ]; then
            options=$(window "Export options")
            if [ -n "$options" ]; then press "$options" Return; else fail "vudi without the panel: no export options"; fi
        fi
        for _ in $(seq 30); do [ -s "$dir/$file" ] && break; sleep 0.1; done
    done
    if ! kill -0 "$program_pid" 2>/dev/null; then fail "vudi without the panel ended by itself"
    elif x xdotool search --onlyvisible --name "simulated panel" >/dev/null 2>&1; then fail "vudi without the panel: a simulated panel"
    elif ! grep -q '"01000000000000"' "$dir/drawn.vudi" 2>/dev/null; then fail "vudi without the panel: the drawn frame was not saved"
    elif ! grep -q "DRAWN_FRAME_COUNT 1" "$dir/drawn.h" 2>/dev/null; then fail "vudi without the panel: no export"
    else
        stop
        if [ "$status" -ne 0 ]; then fail "vudi without the panel: status $status on SIGTERM"
        else echo "ok: vudi, port missing, \"Edit without the panel\" → drawn, saved, exported, 0 on SIGTERM"
        fi
    fi
fi
[ -n "$program_pid" ] && stop

# --port none: Vudi without the panel from the start, no question asked.
start "$vudi" --port none
main=$(window Vudi)
sleep 0.5
if [ -z "$main" ]; then fail "vudi --port none: no window"
elif grep -q "^vudi: " "$dir/err"; then fail "vudi --port none: a message"
elif x xdotool search --onlyvisible --name "simulated panel" >/dev/null 2>&1; then fail "vudi --port none: a simulated panel"
else
    stop
    if [ "$status" -ne 0 ]; then fail "vudi --port none: status $status on SIGTERM"
    else echo "ok: vudi --port none → its window, nothing said, 0 on SIGTERM"
    fi
fi
[ -n "$program_pid" ] && stop

# --- The focus at start is on the program's own window, its device window
# beside it, clear of it; where the window fits, it stands exactly at its
# place (682, 522 px at 96 dpi for Lumatick and Vudi).
while read -r program title place companion; do
    name=$(basename "$program")
    start "$program" --port sim
    main=$(window "$title")
    device=$(window "$title — $companion")
    sleep 0.5
    focus=$(x xdotool getwindowfocus 2>/dev/null)
    if [ -z "$main" ] || [ -z "$device" ]; then fail "$name on sim: windows missing"; stop; continue; fi
    read -r l t _ < <(client "$main")
    read -r ml mt mr mb < <(outer "$main")
    read -r dl dt dr db < <(outer "$device")
    if [ "$focus" != "$main" ]; then fail "$name on sim: the focus is on '$(x xdotool getwindowname "$focus" 2>&1)'"
    elif [ "$place" != - ] && [ "$l,$t" != "$place" ]; then fail "$name on sim: at $l,$t, not at its place $place"
    elif [ "$dl" -lt "$mr" ] && [ "$dr" -gt "$ml" ] && [ "$dt" -lt "$mb" ] && [ "$db" -gt "$mt" ]; then
        fail "$name on sim: the $companion covers the program's window"
    else echo "ok: $name on sim: the focus on its own window (at $l,$t), the $companion beside it"
    fi
    stop
done <<LIST
$lumatick Lumatick 682,522 simulated panel
$vudi Vudi 682,522 simulated panel
$tapstep Tapstep - simulated level meter
LIST

# --- A small screen, and the same at a scale of 2: every window of each
# program lies on the screen, frame and all (the device windows at a scale of
# 2 are larger than the screen: their top left lies on it). Nothing is
# resized.
screen 1024x600
for scale in 1 2; do
    while read -r program title companion; do
        name=$(basename "$program")
        QT_SCALE_FACTOR=$scale start "$program" --port sim
        for t in "$title" "$title — $companion"; do
            wid=$(window "$t")
            if [ -z "$wid" ]; then fail "$name at scale $scale: no window '$t'"; continue; fi
            read -r l t_ r b < <(outer "$wid")
            if [ $((r - l)) -le 1024 ] && [ $((b - t_)) -le 600 ]; then
                if [ "$l" -lt 0 ] || [ "$t_" -lt 0 ] || [ "$r" -gt 1024 ] || [ "$b" -gt 600 ]; then
                    fail "$name at scale $scale: '$t' at $l,$t_ … $r,$b, off the 1024×600 screen"
                else echo "ok: $name at scale $scale: '$t' at $l,$t_ … $r,$b on the 1024×600 screen"
                fi
            elif [ "$t" = "$title" ]; then fail "$name at scale $scale: the window is larger than the screen"
            elif [ "$l" -lt 0 ] || [ "$t_" -lt 0 ] || [ "$l" -ge 1024 ] || [ "$t_" -ge 600 ]; then
                fail "$name at scale $scale: '$t' ($((r - l))×$((b - t_))) starts off the screen at $l,$t_"
            else echo "ok: $name at scale $scale: '$t', larger than the screen, starts on it at $l,$t_"
            fi
        done
        stop
    done <<LIST
$lumatick Lumatick simulated panel
$vudi Vudi simulated panel
$tapstep Tapstep simulated level meter
LIST
done
stop_screen

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all cases passed"
