#!/usr/bin/env bash
# zembrix-cli recognize over a long recorded stream: throughput in durations per second and peak
# memory, which must stay bounded by the recognition window whatever the stream's length.
# Usage: tools/bench-recognize-cli.sh [BUILD_DIR] [DURATIONS]   (default: build, 10000000)
set -euo pipefail
build=${1:-build}
count=${2:-10000000}
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$build/src/app/zembrix-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo capture's presses, repeated (comments and mode2 words dropped) up to the count.
awk -v n="$count" '
    /^#/ { next }
    { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) d[k++] = $i }
    END { for (i = 0; i < n; i++) print d[i % k] }' "$root/tools/demo/capture.txt" > "$work/stream.txt"

if [ ! -x /usr/bin/time ]; then
    echo "GNU time (Debian package 'time') is needed for the peak memory; timing only." >&2
    start=$(date +%s.%N)
    "$cli" recognize "$root/tools/demo/Remote.dat" "$work/stream.txt" > "$work/out.txt"
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a, 0 }' > "$work/time.txt"
else
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" recognize "$root/tools/demo/Remote.dat" "$work/stream.txt" > "$work/out.txt"
fi
read -r seconds peak_kb < "$work/time.txt"
recognised=$(wc -l < "$work/out.txt")
awk -v n="$count" -v s="$seconds" -v kb="$peak_kb" -v r="$recognised" 'BEGIN {
    printf "durations: %d  recognised: %d  time: %.2f s  throughput: %.1f M durations/s  peak memory: %.1f MB\n",
           n, r, s, (s > 0 ? n / s / 1e6 : 0), kb / 1024 }'
