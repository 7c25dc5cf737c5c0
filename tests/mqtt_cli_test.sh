#!/usr/bin/env bash
# The built programs on a real mosquitto broker that this test starts on a
# free loopback port (and stops): the last will says offline when a program
# is killed; Tapstep and Vudi take their commands; a TLS broker with a
# private certificate authority and a password file. Skipped (status 77)
# without mosquitto or openssl.
#   mqtt_cli_test.sh LUMATICK VUDI TAPSTEP
set -u
lumatick=$1 vudi=$2 tapstep=$3
PATH=$PATH:/usr/sbin
for tool in mosquitto mosquitto_pub mosquitto_sub mosquitto_passwd openssl python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
dir=$(mktemp -d)
broker_pid=
cleanup() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$dir/runtime" XDG_DATA_HOME="$dir/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
    echo "FAIL: $*"
    for f in "$dir"/err.*; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
    failures=$((failures + 1))
}
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# broker CONFIG_LINES...: (re)starts the broker on $port with those lines.
broker() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null
    # Run as root, mosquitto would become the user mosquitto, who cannot read the test's files.
    printf 'listener %s 127.0.0.1\npersistence false\nuser %s\n' "$port" "$(id -un)" >"$dir/mosquitto.conf"
    printf '%s\n' "$@" >>"$dir/mosquitto.conf"
    mosquitto -c "$dir/mosquitto.conf" >"$dir/broker.log" 2>&1 &
    broker_pid=$!
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.1)" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "the broker did not start"; cat "$dir/broker.log"; exit 1
}
# sub ARGS...: one message, at most 3 s.
sub() { mosquitto_sub -p "$port" -C 1 -W 3 "$@" 2>/dev/null; }
# until_state TOPIC PATTERN ARGS...: the retained message matches within 3 s.
until_state() {
    local topic=$1 pattern=$2
    shift 2
    for _ in $(seq 30); do
        sub -h 127.0.0.1 -t "$topic" "$@" | grep -q -- "$pattern" && return 0
        sleep 0.1
    done
    return 1
}

broker "allow_anonymous true"

# The will: killed without a word, the program is offline all the same.
"$lumatick" --port sim --mqtt "mqtt://127.0.0.1:$port" --text hello 2>"$dir/err.lumatick" &
pid=$!
if ! until_state lumatick/availability '^online$'; then fail "lumatick never said online"
else
    kill -KILL "$pid"; wait "$pid" 2>/dev/null
    if until_state lumatick/availability '^offline$'; then echo "ok: lumatick killed: its will says offline"
    else fail "lumatick killed: availability is $(sub -h 127.0.0.1 -t lumatick/availability)"; fi
fi

# Closed in order, it says offline itself; Tapstep takes a position.
"$tapstep" --port sim --mqtt "mqtt://127.0.0.1:$port/lab/tap" 2>"$dir/err.tapstep" &
pid=$!
if until_state lab/tap/availability '^online$'; then
    mosquitto_pub -h 127.0.0.1 -p "$port" -t lab/tap/position/set -m 5
    if until_state lab/tap/state '"position":"5"'; then echo "ok: tapstep position/set 5 → state $(sub -h 127.0.0.1 -t lab/tap/state)"
    else fail "tapstep position/set: state $(sub -h 127.0.0.1 -t lab/tap/state)"; fi
    # A level between the positions: the tap at the nearest one.
    mosquitto_pub -h 127.0.0.1 -p "$port" -t lab/tap/level/set -m 43.7
    if until_state lab/tap/state '"level":43.7,"position":"3"'; then echo "ok: tapstep level/set 43.7 → position 3 in the state"
    else fail "tapstep level/set: state $(sub -h 127.0.0.1 -t lab/tap/state)"; fi
    sub -h 127.0.0.1 -t 'homeassistant/number/+/level/config' | grep -q '"command_topic":"~/level/set"' &&
        echo "ok: tapstep's level is a discovered number" || fail "tapstep: no number for the level"
    sub -h 127.0.0.1 -t 'homeassistant/select/#' | grep -q '"options":\["0","1","2","3","4","5","6","7","8"\]' &&
        echo "ok: tapstep's select has the nine positions" || fail "tapstep: no select of nine positions"
    kill -TERM "$pid"; wait "$pid"; status=$?
    [ "$status" -eq 0 ] || fail "tapstep on SIGTERM: status $status"
    until_state lab/tap/availability '^offline$' && echo "ok: tapstep ended: offline" || fail "tapstep ended: not offline"
else fail "tapstep never said online"; kill "$pid"; fi

# Vudi's playback as a switch.
"$vudi" --port sim --mqtt "mqtt://127.0.0.1:$port" 2>"$dir/err.vudi" &
pid=$!
if until_state vudi/state '"play":"OFF"'; then
    mosquitto_pub -h 127.0.0.1 -p "$port" -t vudi/play/set -m ON
    until_state vudi/state '"play":"ON"' && echo "ok: vudi play/set ON → playing" || fail "vudi play/set ON: $(sub -h 127.0.0.1 -t vudi/state)"
    sub -h 127.0.0.1 -t 'homeassistant/switch/#' | grep -q '"command_topic":"~/play/set"' &&
        echo "ok: vudi's switch is discovered" || fail "vudi: no switch"
else fail "vudi never published its state"; fi
kill -TERM "$pid"; wait "$pid"

# TLS with a certificate authority of the test's own, and a password file.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/ca.key" -out "$dir/ca.crt" \
    -subj /CN=test-ca -days 1 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" \
    -subj /CN=localhost 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$dir/san"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -out "$dir/server.crt" \
    -days 1 -extfile "$dir/san" 2>/dev/null
secret='s3cret-Pa55'
mosquitto_passwd -c -b "$dir/passwords" panel "$secret"
printf '%s\n' "$secret" >"$dir/password"
broker "allow_anonymous false" "password_file $dir/passwords" "cafile $dir/ca.crt" "certfile $dir/server.crt" \
    "keyfile $dir/server.key"
tls=(-h localhost --cafile "$dir/ca.crt" -u panel -P "$secret")
"$lumatick" --port sim --mqtt "mqtts://panel@localhost:$port" --mqtt-ca "$dir/ca.crt" \
    --mqtt-password-file "$dir/password" 2>"$dir/err.tls" &
pid=$!
if until_state lumatick/availability '^online$' "${tls[@]}"; then
    mosquitto_pub "${tls[@]}" -p "$port" -t lumatick/text/set -m "over tls"
    until_state lumatick/state '"text":"OVER TLS"' "${tls[@]}" && echo "ok: lumatick over TLS with a password file" ||
        fail "lumatick over TLS: state $(sub "${tls[@]}" -t lumatick/state)"
else fail "lumatick over TLS never said online"; fi
kill -TERM "$pid"; wait "$pid"
# The wrong password: refused, said once, never printed.
printf 'wrong-%s\n' "$secret" >"$dir/password"
"$lumatick" --port sim --mqtt "mqtts://panel@localhost:$port" --mqtt-ca "$dir/ca.crt" \
    --mqtt-password-file "$dir/password" 2>"$dir/err.refused" &
pid=$!
for _ in $(seq 30); do [ -s "$dir/err.refused" ] && break; sleep 0.1; done
sleep 1  # a few retries go by
kill -TERM "$pid"; wait "$pid"
if [ "$(grep -c 'refused the connection' "$dir/err.refused")" -ne 1 ]; then fail "a wrong password: not said once"
elif grep -q "$secret" "$dir"/err.*; then fail "the password was printed"
else echo "ok: a wrong password is said once: $(head -n 1 "$dir/err.refused")"; fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all cases passed"
