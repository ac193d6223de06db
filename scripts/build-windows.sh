#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows program: installs what is missing, builds assetc for this machine (it runs
# during the build), cross-builds the .exe with the win preset into build-win/, and makes the zip
# and the installer (build-win/dist/windows/). With --test, runs the Windows tests under wine.
# The last line printed is the path of kavorinlumex.exe.
# Usage: scripts/build-windows.sh [--test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

test=0
case "${1:-}" in
    "") ;;
    --test) test=1 ;;
    *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac
# CMAKE_BUILD_PARALLEL_LEVEL, as CMake itself reads it, bounds the jobs on a shared machine.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

scripts/install-deps.sh windows >&2

cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs" --target assetc >&2
assetc="$root/build/assets/assetc"
[ -x "$assetc" ] || { echo "assetc was not built at $assetc" >&2; exit 1; }

cmake --preset win -DKAVORIN_ASSETC="$assetc" >/dev/null
cmake --build --preset win -j"$jobs" >&2
if [ "$test" = 1 ]; then
    ctest --preset win -j"$jobs" >&2
fi

for package in build-win/dist/windows/kavorinlumex-*-windows-x64.zip build-win/dist/windows/kavorinlumex-*-setup.exe; do
    [ -f "$package" ] || { echo "no package was made: $package" >&2; exit 1; }
    echo "$root/$package"
done
cat build-win/kavorinlumex-exe.txt
