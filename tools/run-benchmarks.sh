#!/usr/bin/env bash
# Runs every benchmark program once and prints its figures.
set -euo pipefail
build=${1:-build}
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_counters_tabular=true
done
if [ -x "$build/bench/recognition_accuracy" ]; then
    echo "== recognition_accuracy"
    "$build/bench/recognition_accuracy"
fi
