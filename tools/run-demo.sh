#!/usr/bin/env bash
# Starts Zembrix in the given working folder; until a receiver is attached, on a replayed capture.
set -euo pipefail
build=$1; dir=$2; shift 2
exec "$build/src/app/zembrix" --dir "$dir" "$@"
