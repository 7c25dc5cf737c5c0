#!/usr/bin/env bash
# ./dev against what a user may mistype: an unknown program or command ends
# with status 2, the usage and the programs it knows, before anything is
# installed or built, and never with a shell error.
#   dev_usage_test.sh DEV
set -u
dev=$1
failures=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# case NAME EXPECTED_STATUS MESSAGE ARGS...: MESSAGE (or nothing, for "-") on stderr.
check() {
    local name=$1 want=$2 message=$3
    shift 3
    timeout 20 "$dev" "$@" >"$out" 2>"$err"
    local status=$?
    local usage=$err
    [ "$want" -eq 0 ] && usage=$out
    if [ "$status" -ne "$want" ]; then echo "FAIL: $name: status $status, expected $want"
    elif [ "$message" != "-" ] && ! grep -qF -- "$message" "$err"; then echo "FAIL: $name: no '$message' on stderr"
    elif ! grep -q "^usage: ./dev run" "$usage" || ! grep -q "^programs: lumatick vudi tapstep panel-demo$" "$usage"; then
        echo "FAIL: $name: no usage with the programs"
    elif grep -qiE "no such file|command not found|unbound variable|line [0-9]+:" "$err"; then
        echo "FAIL: $name: a shell error"
    else
        echo "ok: $name → $status"
        return
    fi
    echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"
    failures=$((failures + 1))
}

check "run an unknown program" 2 "./dev: unknown program 'bogus'" run bogus
check "run an unknown program with arguments" 2 "./dev: unknown program 'bogus'" run bogus --port sim
check "an unknown command" 2 "./dev: unknown command 'bogus'" bogus
check "no command" 2 "-"
check "help" 0 "-" help

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all cases passed"
