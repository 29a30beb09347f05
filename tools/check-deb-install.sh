#!/usr/bin/env bash
# Installs the Debian package built by `make package` with apt into a clean Debian 12 root made by
# debootstrap, then runs the installed programs there: `zembrix-cli show` and
# `zembrix --headless --replay` on the demo remote. Too slow for `make test`; run it by hand, as root.
# Usage: tools/check-deb-install.sh [BUILD_DIR]
# BASE_ROOT: where the freshly bootstrapped root is kept between runs (each run installs into a
# copy of it); default /var/tmp/zembrix-bookworm-base.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$(cd "$(dirname "$0")/demo" && pwd)"
[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 1; }
deb=$(ls -t "$build"/zembrix_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $build; run make package first" >&2; exit 1; }

# The machine's own Debian mirror and sources: only those are reachable.
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(grep -hoE 'https?://[^ ]+/debian/?$' "$sources" /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

base=${BASE_ROOT:-/var/tmp/zembrix-bookworm-base}
if [ ! -e "$base/etc/debian_version" ]; then
    echo "== bootstrapping a clean Debian 12 root in $base from $mirror"
    debootstrap --variant=minbase bookworm "$base.partial" "$mirror" >/dev/null
    mv "$base.partial" "$base"
fi

root=$(mktemp -d /var/tmp/zembrix-deb-check.XXXXXX)
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
cp -a "$base/." "$root/"
if [ -f "$sources" ]; then
    rm -f "$root/etc/apt/sources.list"
    cp "$sources" "$root/etc/apt/sources.list.d/"
fi
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"  # no services start in the root
chmod +x "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/zembrix.deb"
mkdir -p "$root/tmp/demo" "$root/tmp/home"
cp "$demo/Remote.dat" "$demo/capture.txt" "$root/tmp/demo/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/zembrix.deb | tail -n 3
echo "== installed files"
in_root sh -c 'dpkg -L zembrix | while read -r f; do [ -f "$f" ] && echo "   $f"; done'
echo "== dependencies: $(in_root dpkg-query -W -f='${Depends}' zembrix)"

echo "== /usr/bin/zembrix-cli show --dir /tmp/demo"
show=$(in_root /usr/bin/zembrix-cli show --dir /tmp/demo)
echo "   ${show:0:160}..."
echo "== /usr/bin/zembrix --headless --dir /tmp/demo --replay /tmp/demo/capture.txt"
out=$(in_root /usr/bin/zembrix --headless --dir /tmp/demo --replay /tmp/demo/capture.txt)
echo "$out" | cut -f2 | sed 's/^/   key: /'
[ -n "$out" ] || { echo "FAIL: no button recognised"; exit 1; }
echo "== /usr/bin/zembrix --headless --dir @data --replay /tmp/demo/capture.txt (as the service starts it)"
in_root /usr/bin/zembrix --headless --dir @data --replay /tmp/demo/capture.txt
[ -d "$root/tmp/home/.local/share/zembrix" ] || { echo "FAIL: no data folder"; exit 1; }
echo "   data folder: /tmp/home/.local/share/zembrix"
echo "== package installs and runs on a clean Debian 12 root"
