#!/usr/bin/env bash
# Runs every fuzz target briefly over its seed corpus, as many at once as there are processors; the
# remote file readers (fuzz_import_*) are small and get a shorter run each, so that the whole smoke
# run stays short. A finding fails the run.
set -euo pipefail
build=${1:-build-fuzz}

run_one() {
    local target=$1 name corpus work log seconds status=0
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    log=$(mktemp)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    seconds=20
    case "$name" in fuzz_import_*) seconds=6 ;; esac
    "$target" -max_total_time=$seconds -rss_limit_mb=2048 "$work" >"$log" 2>&1 || status=$?
    # One block per target, so that runs side by side do not mix their lines.
    { echo "== $name"; tail -n 3 "$log"; } | flock /dev/stdout cat
    rm -rf "$work" "$log"
    return "$status"
}
export -f run_one

shopt -s nullglob
targets=()
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
