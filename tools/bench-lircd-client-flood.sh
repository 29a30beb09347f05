#!/usr/bin/env bash
# The LIRC server under a flood of clients: the headless runner serves its lircd socket with an
# open-file limit of 64 (`ulimit -n 64`) while CLIENTS clients (default 200) connect and hold their
# connections for SECONDS seconds (default 10). Reports how many were served and how many refused
# (with an ERROR reply), and the runner's processor time and voluntary context switches over the
# hold, summed over its threads from /proc. A server that spins on a failing accept() takes the
# whole hold in processor time (and leaves later clients hanging in connect()); the target is a few
# milliseconds.
# Usage: tools/bench-lircd-client-flood.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runner_program="$build/src/app/zembrix-headless"
[ -x "$runner_program" ] || { echo "no $runner_program; build first" >&2; exit 1; }
clients=${CLIENTS:-200}
seconds=${SECONDS_HELD:-10}

work=$(mktemp -d)
runner=""
trap '[ -n "$runner" ] && kill "$runner" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/data"
mkfifo "$work/presses"
socket="$work/lircd"

# The runner reads its presses from a pipe that stays open, so that it runs until it is ended.
( ulimit -n 64; exec "$runner_program" --dir "$work/data" --replay "$work/presses" --lircd-socket "$socket" \
      >"$work/out" 2>&1 ) &
runner=$!
exec 3>"$work/presses"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || { echo "the runner never opened $socket:" >&2; cat "$work/out" >&2; exit 1; }

python3 - "$socket" "$runner" "$clients" "$seconds" <<'PY'
import glob, os, socket, sys, threading, time
path, pid, count, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
ticks = os.sysconf("SC_CLK_TCK")

def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

def sleeps():
    """Voluntary context switches by thread id."""
    counts = {}
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            for line in open(status):
                if line.startswith("voluntary_ctxt_switches:"):
                    counts[status.split("/")[4]] = int(line.split()[1])
        except FileNotFoundError:
            pass
    return counts

held = []
def connect_all():
    for _ in range(count):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(path)  # blocks while the server's backlog is full
        held.append(s)
# A server that takes nobody leaves its backlog full and the rest hanging in connect().
connecting = threading.Thread(target=connect_all, daemon=True)
connecting.start()
connecting.join(20)
held = list(held)
stuck = count - len(held)
time.sleep(0.5)  # every connection taken or refused by now
refused = served = 0
for s in held:
    s.setblocking(False)
    try:
        data = s.recv(4096)
    except BlockingIOError:
        served += 1
        continue
    refused += 1 if b"ERROR" in data else 0
cpu, before = cpu_seconds(), sleeps()
time.sleep(seconds)
cpu, after = cpu_seconds() - cpu, sleeps()
woken = {tid: after[tid] - before.get(tid, 0) for tid in after}
print(f"clients {count}, served {served}, refused with ERROR {refused}, never taken {stuck}")
print(f"runner over {seconds:.0f} s with the clients held: {cpu * 1000:.0f} ms processor time, "
      f"{sum(woken.values())} voluntary context switches")
print("  by thread: " + ", ".join(f"{tid}: {n}" for tid, n in sorted(woken.items())))
for s in held:
    s.close()
PY
