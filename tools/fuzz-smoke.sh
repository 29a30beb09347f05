#!/usr/bin/env bash
# Runs every fuzz target briefly over its seed corpus; the remote file readers (fuzz_import_*) are
# small and get a shorter run each, so that the whole smoke run stays short.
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
    seconds=20
    case "$name" in fuzz_import_*) seconds=6 ;; esac
    "$target" -max_total_time=$seconds -rss_limit_mb=2048 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
done
