#!/usr/bin/env bash
# The README's screenshots, made again: each program on the simulated
# hardware (--port sim) on a virtual X screen (Xvfb) under a window manager
# (openbox), given its commands by xdotool as a user would give them, then
# the screen taken with ImageMagick's import and cut to the windows on it.
#
#   install/screenshots.sh [--bin DIR] [--out DIR]
#     --bin DIR   the programs (default: build/bin)
#     --out DIR   where the PNGs go (default: install/screenshots)
#
# Nothing but the simulated line is driven. ./dev installs every tool used
# here (xvfb, openbox, xdotool, x11-utils, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/bin
out=install/screenshots
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) bin=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "screenshots.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
for tool in Xvfb openbox xdotool xprop import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (./dev installs it)" >&2; exit 1; }
done
for program in lumatick vudi tapstep; do
    [ -x "$bin/$program" ] || { echo "screenshots.sh: no $bin/$program (build first: ./dev run)" >&2; exit 1; }
done
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# English menus and dialog buttons, whatever the machine's language.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# A free display of its own, told by Xvfb itself.
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
[ -s "$work/displayfd" ] || { echo "screenshots.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/displayfd")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# start PROGRAM TITLE CLIENT_HEIGHT_TWIPS ARGS...: starts the program, waits
# for its window and sets wid, the window, and scale, pixels per twip (from
# the client's height, which no frame changes).
start() {
    local program=$1 title=$2 height_twips=$3
    shift 3
    # Each run its own data folder: no recovery question from the last run.
    XDG_DATA_HOME="$work/data-$program" "$bin/$program" --port sim "$@" >"$work/$program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wid=
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "screenshots.sh: no window '$title'" >&2; cat "$work/$program.log" >&2; exit 1; }
    # The window may still be placed and sized after it first shows.
    local previous= geometry=
    for _ in $(seq 30); do
        sleep 0.3
        geometry=$(xdotool getwindowgeometry --shell "$wid")
        [ "$geometry" = "$previous" ] && break
        previous=$geometry
    done
    local HEIGHT
    HEIGHT=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    scale=$(awk -v h="$HEIGHT" -v t="$height_twips" 'BEGIN { print h / t }')
}
# click X Y: a click at (X, Y) twips in the client area of the window wid.
click() {
    local x y
    read -r x y < <(awk -v s="$scale" -v x="$1" -v y="$2" 'BEGIN { printf "%d %d\n", x * s, y * s }')
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    sleep 0.15
}
# shoot NAME: the screen, cut to the windows on it (the screen around them is
# black), with a margin; few colours, no time stamps.
shoot() {
    xdotool mousemove 0 0
    sleep 0.3
    import -window root "$work/screen.png"
    convert "$work/screen.png" -trim +repage -bordercolor black -border 8 -strip -colors 64 "PNG8:$out/$1.png"
    echo "$out/$1.png: $(identify -format '%wx%h' "$out/$1.png"), $(stat -c %s "$out/$1.png") bytes"
}
stop() {
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    sleep 0.3
}

# Lumatick: "String", a text typed into its dialog, then the text scrolling.
start lumatick Lumatick 2745
click 3187 367            # "String"
sleep 0.8
xdotool type --delay 40 "Hello, panel"
sleep 0.3
shoot lumatick-string
xdotool key Return
sleep 1.6
shoot lumatick
stop

# Vudi: a face drawn in frame 0, "|>" copies it to frame 1, one eye closed
# there; then "Пуск" plays frames 0 and 1.
start vudi Vudi 2625
cell() { click $((240 + 360 * $1 + 127)) $((120 + 360 * $2 + 127)); }
for cr in "1 1" "5 1" "0 4" "6 4" "1 5" "5 5" "2 6" "3 6" "4 6"; do
    # shellcheck disable=SC2086
    cell $cr
done
click 3547 1087           # "|>"
cell 5 1
shoot vudi
click 3307 2347           # "Пуск"
sleep 1.2
shoot vudi-playing
stop

# Tapstep: position 5 chosen, its byte on the level meter.
start tapstep Tapstep 2880
click $((1440 + 360 * 5 + 127)) 727
sleep 1.2
shoot tapstep
stop
