#!/usr/bin/env bash
# How often the headless runner wakes while nothing happens: the runner serves the LIRC socket with
# an irw client connected and talks to a local mosquitto broker, its input a pipe nobody writes to.
# The voluntary context switches of all its threads are summed over the idle time.
# Usage: tools/bench-idle-wakeups.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
runner="$(cd "$build" && pwd)/src/app/zembrix-headless"
[ -x "$runner" ] || { echo "no $runner: build first" >&2; exit 1; }
for program in irw mosquitto; do
    command -v "$program" >/dev/null || { echo "$program missing: apt-get install lirc mosquitto" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
printf 'listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
pids+=($!)
sleep 0.5

mkfifo "$work/input"
exec 3<>"$work/input"  # held open so that the replay waits instead of ending
mkdir "$work/data"
"$runner" --dir "$work/data" --replay "$work/input" --lircd-socket "$work/lircd" \
    --mqtt "mqtt://127.0.0.1:$port" --mqtt-node idle >"$work/runner.out" 2>"$work/runner.err" &
runner_pid=$!
pids+=($runner_pid)
for _ in $(seq 50); do [ -S "$work/lircd" ] && break; sleep 0.1; done
[ -S "$work/lircd" ] || { cat "$work/runner.err"; echo "the runner did not serve its socket" >&2; exit 1; }
irw "$work/lircd" >"$work/irw.out" 2>&1 &
pids+=($!)
sleep 2  # connected, broker session settled

switches() {
    local total=0 n
    for status in /proc/"$runner_pid"/task/*/status; do
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$status" 2>/dev/null || echo 0)
        total=$((total + ${n:-0}))
    done
    echo "$total"
}
threads=$(ls /proc/"$runner_pid"/task | wc -l)
before=$(switches)
sleep "$seconds"
after=$(switches)
grep -q "MQTT: connected" "$work/runner.err" || echo "note: the runner did not report an MQTT connection" >&2
echo "runner idle ${seconds} s with lircd socket, irw and MQTT: $((after - before)) wake-ups over $threads threads"
