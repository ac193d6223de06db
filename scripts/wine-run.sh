#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one Windows program under wine in a wine prefix of its own, made fresh for this run and
# removed after it: the program's standard output, standard error and exit code are its own, and
# wine's own output goes to files. CTest runs the Windows tests through this.
# Usage: scripts/wine-run.sh program.exe [arguments...]
# (A test that starts several Windows programs makes its prefixes with tests/e2e-win/wine.py.)
# KAVORIN_WINE_KEEP=1 keeps the prefix and wine's logs (their place goes to standard error);
# KAVORIN_WINEDEBUG sets WINEDEBUG for the program (wine's messages then join its standard error).
# KAVORIN_WINE_DPI sets the screen's density the program sees, in dots per inch (96 when unset).
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/kavorin-wine.XXXXXX") || exit 125
export WINEPREFIX=$run/prefix
export WINEARCH=win64
# No Mono or Gecko: nothing here uses .NET or HTML, and their installers would ask on a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

finish() {
    # What the program wrote, also when the run was stopped.
    [ -f "$run/stdout" ] && cat "$run/stdout"
    [ -f "$run/stderr" ] && cat "$run/stderr" >&2
    # wine's helper processes outlive the program; they end with this prefix's server.
    wineserver -k >>"$run/wineserver.log" 2>&1 </dev/null
    wineserver -w >>"$run/wineserver.log" 2>&1 </dev/null
    if [ "${KAVORIN_WINE_KEEP:-0}" = 1 ]; then
        echo "wine-run: prefix and logs kept in $run" >&2
    else
        rm -rf "$run"
    fi
}
trap finish EXIT
# A run that is stopped (CTest's time-out) still ends its wine processes and removes its prefix.
trap 'exit 143' TERM INT HUP

# The server and the helpers that wineboot starts inherit its descriptors: files, never the
# caller's pipes, which they would hold open after the program ends (and so hang CTest).
if ! wineboot -i >"$run/wineboot.log" 2>&1 </dev/null; then
    echo "wine-run: wineboot failed, see $run/wineboot.log" >&2
    KAVORIN_WINE_KEEP=1
    exit 125
fi
# The density is written into the registry's files while no server holds them (as
# tests/e2e-win/winprogram.py does); wineboot's server writes them when it ends.
if [ -n "${KAVORIN_WINE_DPI:-}" ]; then
    wineserver -w >>"$run/wineboot.log" 2>&1 </dev/null
    dpi=$(printf '%08x' "$KAVORIN_WINE_DPI") || exit 125
    sed -i "s/\"LogPixels\"=dword:00000060/\"LogPixels\"=dword:$dpi/" "$WINEPREFIX"/*.reg
    if ! grep -q "\"LogPixels\"=dword:$dpi" "$WINEPREFIX/system.reg"; then
        echo "wine-run: the prefix's registry names no density to set" >&2
        exit 125
    fi
fi
# Debian's wine does not read fonts-wine's folder: the faces Windows programs name (MS Sans Serif,
# Tahoma ...) go where Windows keeps them, so that the program measures the fonts it asks for.
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>>"$run/wineboot.log"
fi

# The program writes to files for the same reason; they are passed on when it has ended. It runs
# in the background so that a signal is handled at once, not when the program ends.
WINEDEBUG=${KAVORIN_WINEDEBUG:--all} wine "$@" >"$run/stdout" 2>"$run/stderr" </dev/null &
wait $!
