#!/usr/bin/env bash
# Starts Zembrix in the given working folder. Until the window exists it runs headless on a
# recorded capture of the demo remote, so that recognised keys show up without a receiver.
set -euo pipefail
build=$1; dir=$2; shift 2
demo="$(cd "$(dirname "$0")/demo" && pwd)"
mkdir -p "$dir"
[ -e "$dir/Remote.dat" ] || cp "$demo/Remote.dat" "$dir/Remote.dat"
echo "Replaying $demo/capture.txt in real time; recognised keys follow (key index, name)." >&2
exec "$build/src/app/zembrix" --headless --dir "$dir" --replay "$demo/capture.txt" --replay-realtime "$@"
