#!/usr/bin/env bash
# How fast the command-line tool starts, against LIRC's irsimsend parsing a small lircd.conf:
# the two run alternately, and the medians of their wall and processor times are reported, with
# the number of shared libraries zembrix-cli loads.
# Usage: tools/bench-cli-start.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-200}
cli="$build/src/app/zembrix-cli"
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
command -v irsimsend >/dev/null || { echo "irsimsend missing: apt-get install lirc" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
cat >"$work/small.conf" <<'CONF'
begin remote
  name  bench
  bits           16
  flags SPACE_ENC|CONST_LENGTH
  eps            30
  aeps          100
  header       9000  4500
  one           560  1690
  zero          560   560
  ptrail        560
  pre_data_bits  16
  pre_data     0x20DF
  gap          108000
  begin codes
    KEY_POWER    0x10EF
    KEY_MUTE     0x906F
  end codes
end remote
CONF

# The two run alternately; wall and processor time of each run come from wait4's resource usage.
python3 - "$runs" "$build/src/app/zembrix-cli" "$work" <<'PY'
import os, statistics, sys, time
runs, cli, work = int(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
commands = {
    "zembrix-cli show (empty folder)": [cli, "show", "--dir", os.path.join(work, "empty")],
    "irsimsend (small lircd.conf)   ": ["irsimsend", "-k", "KEY_POWER", os.path.join(work, "small.conf")],
}
env = dict(os.environ, XDG_CACHE_HOME=work)
times = {name: ([], []) for name in commands}
null = os.open(os.devnull, os.O_WRONLY)
os.chdir(work)
for _ in range(runs):
    for name, argv in commands.items():
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            os.dup2(null, 1)
            os.dup2(null, 2)
            os.execvpe(argv[0], argv, env)
        _, status, usage = os.wait4(pid, 0)
        times[name][0].append((time.perf_counter() - start) * 1000)
        times[name][1].append((usage.ru_utime + usage.ru_stime) * 1000)
for name, (wall, cpu) in times.items():
    print(f"{name}: wall {statistics.median(wall):.2f} ms, cpu {statistics.median(cpu):.2f} ms (median of {runs})")
PY
printf 'zembrix-cli shared libraries: %d\n' "$(ldd "$cli" | grep -c '=>')"
