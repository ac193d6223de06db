#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows program and its benchmarks into build-winbench/, runs them under wine on a
# virtual X server and writes their section of bench/README.md.
# Usage: bench/win32/run.sh [--runs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/scripts/install-deps.sh" windows >&2
cmake --preset dev >/dev/null
cmake --build --preset dev -j4 --target assetc >&2
cmake -S "$root" -B "$root/build-winbench" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKAVORIN_BENCH=ON -DBUILD_TESTING=OFF \
    -DKAVORIN_ASSETC="$root/build/assets/assetc" >/dev/null
cmake --build "$root/build-winbench" -j4 --target kavorinlumex memobench barewin barewin6 barewin6-comctl barewin6-application \
    barewin6-controls >&2
cc -O2 -o "$root/build-winbench/xdrawn" "$root/bench/xdrawn.c" -lX11 -lXdamage
exec timeout 7200 python3 "$root/bench/win32/bench.py" "$root/build-winbench" "$@"
