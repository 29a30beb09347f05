#!/usr/bin/env bash
# Rebuilds every PNG of src/ui/resources, and the program icons of dist/icons, from draw_artwork.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../src/ui/resources}
icons=${2:-$here/../../dist/icons}
build=${TMPDIR:-/tmp}/zembrix-artwork-build
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/draw_artwork" "$out" "$icons"
