#!/usr/bin/env bash
# The programs on a real X display (Xvfb) while the desktop is busy, measured
# on the wire: each run traces the simulated line (--port sim --trace) and
# bench/wire_stats reads the trace back through the simulated devices.
#
#   bench/busy_desktop.sh [options] [RUN...]
#     RUN: tapstep, tapstep-nometer, lumatick, vudi (default: all four)
#     --bin DIR        the programs (default: build/bin)
#     --stats PATH     the wire_stats program (default: build/bench/wire_stats)
#     --display :N     the X display to start Xvfb on (default :110)
#     --seconds S      length of each run (default 10)
#     --stress LIST    comma-separated: quiet, screenshots, contended (default: all three)
#                      screenshots: a full-screen `import -window root` every 200 ms
#                      contended:   everything pinned to CPUs 0,1 (taskset), one busy
#                                   loop beside it, and the screenshots
#     --cpus LIST      the CPUs of the contended runs (default 0,1)
#
# Tapstep gets a click on another position every 500 ms; Lumatick scrolls a
# text ("String"), Vudi plays ("Пуск"). Besides the wire figures each run
# prints the CPU share of every thread of the program over the measured time,
# and, where cyclictest (Debian's rt-tests) is installed, the machine's own
# longest delay of a real-time thread's wake-up over the same time, at the
# line thread's priority and on the same CPUs: no line loop can keep its
# time better than the machine lets a thread wake.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/bin
stats=build/bench/wire_stats
display=:110
seconds=10
stress=quiet,screenshots,contended
cpus=0,1
runs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) bin=$2; shift 2 ;;
        --stats) stats=$2; shift 2 ;;
        --display) display=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --stress) stress=$2; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) runs+=("$1"); shift ;;
    esac
done
[ ${#runs[@]} -eq 0 ] && runs=(tapstep tapstep-nometer lumatick vudi)
for tool in Xvfb openbox xdotool import taskset; do
    command -v "$tool" >/dev/null || { echo "busy_desktop.sh: $tool is missing" >&2; exit 1; }
done

# In memory where there is a tmpfs: the trace is written on the line thread,
# and a disk busy with someone else's build would stall it now and then.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Vudi keeps its frames for recovery in the user's data folder: each run has
# its own, so that no run starts with the question about the last one's.
export XDG_DATA_HOME=$work/data
export QT_QPA_PLATFORM=xcb

# pinned CMD...: runs CMD on the contended CPUs when the run is contended.
pin=()
start_bg() {  # start_bg CMD...: in the background, remembered for the cleanup
    "${pin[@]}" "$@" >/dev/null 2>&1 &
    pids+=($!)
    last_pid=$!
}
stop_bg() {  # stop_bg PID
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The threads of a process and their CPU ticks (utime + stime), one a line.
thread_ticks() {
    local pid=$1 t
    for t in /proc/"$pid"/task/*; do
        [ -r "$t/stat" ] || continue
        # comm may hold spaces; the fields after the closing parenthesis are fixed.
        local stat comm rest
        stat=$(cat "$t/stat" 2>/dev/null) || continue
        comm=${stat#*(}
        comm=${comm%)*}
        rest=${stat##*) }
        set -- $rest
        echo "${t##*/} ${comm// /_} $((${12} + ${13}))"
    done
}

cpu_report() {  # cpu_report BEFORE AFTER SECONDS
    local hz
    hz=$(getconf CLK_TCK)
    awk -v hz="$hz" -v s="$3" 'NR == FNR { before[$1] = $3; next }
        { d = $3 - before[$1]; if (d > 0 || $2 ~ /line|lumatick|vudi|tapstep/)
              printf "  cpu %-16s %5.1f %% of a core\n", $2 "/" $1, 100 * d / hz / s }' "$1" "$2"
}

window_of() {  # window_of PATTERN: the X window whose title matches, waiting for it to appear
    local id=
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "busy_desktop.sh: no window '$1'" >&2
    return 1
}

dpi_scale() {  # pixels per twip of a window, from its client width in twips
    local id=$1 twips=$2 width
    width=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    awk -v w="$width" -v t="$twips" 'BEGIN { printf "%.6f", w / t }'
}

click_twips() {  # click_twips WINDOW SCALE X Y
    local x y
    x=$(awk -v s="$2" -v v="$3" 'BEGIN { printf "%d", s * v }')
    y=$(awk -v s="$2" -v v="$4" 'BEGIN { printf "%d", s * v }')
    xdotool mousemove --window "$1" "$x" "$y" click 1
}

run_one() {  # run_one RUN STRESS
    local run=$1 kind=$2 program trace="$work/$1-$2.vcd" mode
    case "$run" in
        tapstep | tapstep-nometer) program=tapstep mode=levels ;;
        lumatick | vudi) program=$run mode=panel ;;
        *) echo "busy_desktop.sh: unknown run $run" >&2; return 1 ;;
    esac
    pin=()
    [ "$kind" = contended ] && pin=(taskset -c "$cpus")

    start_bg Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp
    local xvfb=$last_pid
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
    start_bg openbox
    local wm=$last_pid
    sleep 0.5
    local busy= shots=
    if [ "$kind" = contended ]; then
        start_bg sh -c 'while :; do :; done'
        busy=$last_pid
    fi

    "${pin[@]}" "$bin/$program" --port sim --trace "$trace" >"$work/out" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local id scale
    case "$program" in
        tapstep)
            id=$(window_of '^Tapstep$')
            scale=$(dpi_scale "$id" 6030)
            if [ "$run" = tapstep-nometer ]; then
                xdotool windowunmap --sync "$(window_of 'simulated level meter$')"
            fi
            ;;
        lumatick)
            id=$(window_of '^Lumatick$')
            scale=$(dpi_scale "$id" 3945)
            click_twips "$id" "$scale" $((2760 + 427)) $((120 + 247))  # String
            local dialog
            dialog=$(window_of '^Ввод строки$')
            xdotool windowactivate --sync "$dialog" 2>/dev/null || true
            xdotool type --delay 5 "BUSY DESKTOP 0123456789"
            xdotool key Return
            ;;
        vudi)
            id=$(window_of '^Vudi$')
            sleep 0.5  # Vudi narrows itself once shown
            scale=$(dpi_scale "$id" 4060)
            # A few cells lit, so the panel shows something: the diagonal.
            for k in 0 8 16 24 32 40 48; do
                click_twips "$id" "$scale" $((240 + 360 * (k / 7) + 127)) $((120 + 360 * (k % 7) + 127))
            done
            click_twips "$id" "$scale" $((2880 + 427)) $((2160 + 187))  # Пуск
            ;;
    esac
    sleep 1
    if [ "$kind" != quiet ]; then
        start_bg sh -c 'while :; do import -window root "$0" 2>/dev/null; sleep 0.2; done' "$work/shot.png"
        shots=$last_pid
    fi

    # Tapstep's line starts with the first click, the scan a second before.
    local skip=1
    [ "$program" = tapstep ] && skip=0.1
    local probe=
    if command -v cyclictest >/dev/null; then
        # --laptop: the probe leaves the processors' sleep states as they are.
        "${pin[@]}" cyclictest --laptop -q -m -t1 -p5 -i1000 -D"$seconds" >"$work/probe" 2>&1 &
        probe=$!
    fi
    thread_ticks "$pid" >"$work/before"
    local start=$SECONDS position=0 clicks=0
    local end_at
    end_at=$(awk -v s="$seconds" -v n="$(date +%s.%N)" 'BEGIN { printf "%.3f", n + s }')
    while awk -v e="$end_at" -v n="$(date +%s.%N)" 'BEGIN { exit !(n < e) }'; do
        if [ "$program" = tapstep ]; then
            position=$(((position + 4) % 9))
            click_twips "$id" "$scale" $((1440 + 360 * position + 127)) $((600 + 127))
            clicks=$((clicks + 1))
        fi
        sleep 0.5
    done
    thread_ticks "$pid" >"$work/after"
    kill -TERM "$pid"
    wait "$pid" || true
    rm -rf "$XDG_DATA_HOME"
    [ -n "$shots" ] && stop_bg "$shots"
    [ -n "$busy" ] && stop_bg "$busy"
    stop_bg "$wm"
    stop_bg "$xvfb"

    printf '%-16s %-12s ' "$run" "$kind"
    # The measured stretch: from the first click (or the start of the scan)
    # plus a second, to the end of the clicking.
    "$stats" "$mode" "$trace" --skip "$skip" --tail 0.3 || true
    [ "$program" = tapstep ] && echo "  clicks $clicks"
    cpu_report "$work/before" "$work/after" "$seconds"
    if [ -n "$probe" ]; then
        wait "$probe" 2>/dev/null || true
        sed -n 's/.*Max: *\([0-9]*\).*/  machine: longest wake-up delay of a real-time thread \1 us/p' "$work/probe"
    fi
    rm -f "$trace"
}

for run in "${runs[@]}"; do
    for kind in ${stress//,/ }; do
        run_one "$run" "$kind"
    done
done
