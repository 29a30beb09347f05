#!/usr/bin/env bash
# Runs every fuzz target briefly over its seed corpus.
set -euo pipefail
build=${1:-build-fuzz}
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name"
    "$target" -max_total_time=20 -rss_limit_mb=2048 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
done
