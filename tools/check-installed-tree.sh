#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree: the menu entry, the
# AppStream metadata, the man pages, the user unit, the icons and access rule, and that the
# installed programs run (zembrix-cli show; zembrix --headless on the demo capture, handing over to
# the runner without Qt, with its files in the per-user data folder).
# Usage: tools/check-installed-tree.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$(cd "$(dirname "$0")/demo" && pwd)"
work=$(mktemp -d)
runner=""
cleanup() {
    [ -n "$runner" ] && kill "$runner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"
failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, says what failed
    local what=$1; shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok   $what"
    else
        echo "FAIL $what"; sed 's/^/     /' "$work/out"; failures=$((failures + 1))
    fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null

check "desktop entry validates" desktop-file-validate "$prefix/share/applications/zembrix.desktop"
check "AppStream metadata validates" appstreamcli validate --no-net "$prefix/share/metainfo/org.zembrix.Zembrix.metainfo.xml"

man_renders() {  # the page renders without a warning and starts with its NAME section
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    MANWIDTH=80 man -E UTF-8 -l "$1" 2>/dev/null | grep -q "^NAME"
}
for page in zembrix zembrix-cli; do
    check "man page $page(1) renders" man_renders "$prefix/share/man/man1/$page.1"
done

unit="$prefix/lib/systemd/user/zembrix.service"
# verify needs a runtime folder for its user manager, and finds the unit's man page by MANPATH.
mkdir -m 700 "$work/runtime"
check "user unit verifies" env XDG_RUNTIME_DIR="$work/runtime" MANPATH="$prefix/share/man" \
    systemd-analyze verify --user "$unit"
check "user unit starts the installed zembrix --headless" grep -qx "ExecStart=$prefix/bin/zembrix --headless --dir @data" "$unit"

icons_present() {
    for size in 16 22 24 32 48 64 128 256; do
        [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/zembrix.png" ] || { echo "no ${size}x${size} icon"; return 1; }
    done
}
check "icons at every size" icons_present
check "receiver access rule" grep -q 'SUBSYSTEM=="lirc", TAG+="uaccess"' "$prefix/lib/udev/rules.d/70-zembrix-lirc.rules"

data="$work/data"
mkdir -p "$data"
cp "$demo/Remote.dat" "$data/"
cli_show() { "$prefix/bin/zembrix-cli" show --dir "$data" | grep -q '"keys"'; }
check "installed zembrix-cli show runs" cli_show
# Only plot draws with Qt: zembrix-cli itself loads none of it, and runs zembrix-plot beside it.
cli_without_qt() { ! ldd "$prefix/bin/zembrix-cli" | grep -q libQt6; }
check "installed zembrix-cli loads no Qt" cli_without_qt
cli_plot() {
    key=$("$prefix/bin/zembrix-cli" show --dir "$data" | sed -n 's/.*"name": *"\([^"]*\)".*/\1/p' | head -n 1)
    QT_QPA_PLATFORM=offscreen "$prefix/bin/zembrix-cli" plot "$key" --dir "$data" -o "$work/plot.png" &&
        file "$work/plot.png" | grep -q PNG
}
check "installed zembrix-cli plot draws through zembrix-plot" cli_plot

# The service's command: --dir @data is created under XDG_DATA_HOME (or ~/.local/share).
home="$work/home"
mkdir -p "$home"
headless_replay() {
    env -u DISPLAY -u XDG_DATA_HOME HOME="$home" "$prefix/bin/zembrix" --headless --dir @data \
        --replay "$demo/capture.txt" >"$work/replay.out" 2>"$work/replay.err" || { cat "$work/replay.err"; return 1; }
    [ -d "$home/.local/share/zembrix" ] || { echo "no data folder made"; return 1; }
    # An empty folder: no keys, so no button lines, and the load says so on stderr.
    grep -q "0 keys learned" "$work/replay.err" || { cat "$work/replay.err"; return 1; }
}
check "installed zembrix --headless --replay runs in the user data folder" headless_replay

# While it runs, the process is the Qt-free runner: nothing of Qt is mapped.
light_runner() {
    cp "$demo/Remote.dat" "$home/.local/share/zembrix/"
    mkfifo "$work/pipe"
    HOME="$home" "$prefix/bin/zembrix" --headless --dir @data --replay "$work/pipe" >"$work/live.out" 2>/dev/null &
    runner=$!
    exec 3>"$work/pipe"
    sleep 0.5
    local exe
    exe=$(readlink "/proc/$runner/exe")
    [ "$exe" = "$prefix/bin/zembrix-headless" ] || { echo "running $exe"; exec 3>&-; return 1; }
    if grep -q libQt6 "/proc/$runner/maps"; then echo "Qt is mapped"; exec 3>&-; return 1; fi
    cat "$demo/capture.txt" >&3
    exec 3>&-
    wait "$runner"; runner=""
    grep -q "Power" "$work/live.out" || { echo "no button recognised"; cat "$work/live.out"; return 1; }
}
check "zembrix --headless hands over to the runner without Qt" light_runner

# The menu entry's command, as the desktop runs it (PATH finds the installed zembrix), up to the
# first painted window; it makes the user data folder. Needs a display (make test has Xvfb).
menu_start() {
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/zembrix.desktop")
    rm -rf "$home/.local/share/zembrix"
    # shellcheck disable=SC2086  # the Exec value is split into words as the desktop does
    env HOME="$home" PATH="$prefix/bin:$PATH" timeout 60 $exec_line --replay /dev/null --startup-probe \
        >"$work/menu.out" 2>&1 || { cat "$work/menu.out"; return 1; }
    grep -q "^first-paint-ns" "$work/menu.out" || { cat "$work/menu.out"; return 1; }
    [ -d "$home/.local/share/zembrix" ] || { echo "no data folder made"; return 1; }
}
if [ -n "${DISPLAY:-}" ]; then
    check "the menu entry's command opens the window in the user data folder" menu_start
fi

[ "$failures" = 0 ] && echo "installed tree: all checks passed" || { echo "installed tree: $failures failed"; exit 1; }
