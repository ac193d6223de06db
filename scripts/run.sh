#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the program on a scratch copy of the sample note,
# so that nothing tracked changes; the copy is removed when the program ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" kavorinlumex

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
KavorinLumex is a desktop program and needs a display, but neither DISPLAY nor WAYLAND_DISPLAY
is set. Run it from a desktop session, or under a virtual X server:
    xvfb-run -a scripts/run.sh
MSG
    exit 1
fi

scratch="$(mktemp -d -t kavorinlumex.XXXXXX)"
# The copy goes when the program ends, whichever way it ends.
trap 'rm -rf -- "$scratch"' EXIT
cp "$root/samples/kavor_l.dat" "$root/samples/Kavor_l.vyp" "$scratch/"
echo "Working directory (removed when the program ends): $scratch"
cd "$scratch"
"$root/build/src/app/kavorinlumex"
