#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh"
cd "$root/build"
# The end-to-end tests start an X server and a window manager of their own for each program run.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    dbus-run-session -- ctest --output-on-failure --timeout 600 -j2 "$@"
