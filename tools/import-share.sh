#!/usr/bin/env bash
# How many of the lircd.conf files of Debian's lirc-compat-remotes `zembrix-cli import` reads with at
# least one key added (exit 0), each into an empty data folder; with --list, the outcome per file.
# Usage: tools/import-share.sh [ZEMBRIX_CLI] [--list]   (default: build/src/app/zembrix-cli)
set -euo pipefail
cli=${1:-build/src/app/zembrix-cli}
list=${2:-}
remotes=/usr/share/lirc/remotes
if [ ! -d "$remotes" ]; then
    echo "$remotes is missing: apt-get install lirc-compat-remotes" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total=0
imported=0
keys=0
while IFS= read -r file; do
    total=$((total + 1))
    rm -rf "$work/dir" && mkdir "$work/dir"
    if "$cli" import "$file" --dir "$work/dir" > "$work/out" 2>&1; then status=0; else status=$?; fi
    added=$(grep -c -E '^    line [0-9]+: .* added( as .*)?$' "$work/out" || true)
    if [ "$status" -eq 0 ] && [ "$added" -gt 0 ]; then
        imported=$((imported + 1))
        keys=$((keys + added))
    fi
    [ "$list" = --list ] && printf '%s\texit %d\t%d keys\n' "${file#$remotes/}" "$status" "$added"
done < <(find "$remotes" -name 'lircd.conf*' -type f | sort)
awk -v i="$imported" -v t="$total" -v k="$keys" \
    'BEGIN { printf "%d of %d files import (%.0f %%), %d keys\n", i, t, t ? 100 * i / t : 0, k }'
