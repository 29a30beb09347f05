#!/usr/bin/env bash
# Starts Zembrix in the given working folder: the window, or with --headless the console runner.
# Until a receiver is configured (no Zembrix.ini there and no --device/--replay given) it runs on a
# recorded capture of the demo remote, so that recognised keys show up without hardware.
set -euo pipefail
build=$1; dir=$2; shift 2
demo="$(cd "$(dirname "$0")/demo" && pwd)"
mkdir -p "$dir"
[ -e "$dir/Remote.dat" ] || cp "$demo/Remote.dat" "$dir/Remote.dat"

headless=0; input=0
for arg in "$@"; do
    case "$arg" in
        --headless) headless=1 ;;
        --device|--replay) input=1 ;;
    esac
done
demo_input=()
if [ "$input" = 0 ] && [ ! -e "$dir/Zembrix.ini" ]; then
    demo_input=(--replay "$demo/capture.txt" --replay-realtime)
    echo "No receiver configured: replaying $demo/capture.txt in real time." >&2
fi
if [ "$headless" = 1 ]; then
    echo "Each recognised button follows: entry, key, group, command, port data, window (tab-separated)." >&2
fi
exec "$build/src/app/zembrix" --dir "$dir" "${demo_input[@]}" "$@"
