#!/usr/bin/env bash
# How long a change of the window in front takes to reach Zembrix on GNOME on Wayland: a headless
# GNOME Shell 43 with Zembrix's extension, two zenity windows under two app ids with a Group each,
# and `zembrix --headless` following them. The focus is moved back and forth ACTIVATIONS times
# (default 100); each time from the call that brings a window forward to the runner's line naming
# the new Group. Prints the Shell's start time and p50/p99/max. Target: p99 under 100 ms (the exit
# status is 3 when it is missed).
# Usage: tools/bench-gnome-focus.sh [BUILD_DIR] [ACTIVATIONS]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target zembrix_gnome_focus_bench >/dev/null
exec "$build/tests/e2e/zembrix_gnome_focus_bench" "$build/src/app/zembrix" \
    "$build/gnome-shell/legacy/zembrix@zembrix.org" "$source_dir/tests/e2e/gnome_test_driver" "${2:-100}"
