#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and the benchmarks into build-bench/, runs every benchmark on a virtual X
# server and writes the table to bench/README.md. Usage: bench/run.sh [--runs N] [--idle SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORIN_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target kavorinlumex xdrawn bareqt savebench passes
exec timeout 3600 python3 "$root/bench/bench.py" "$root/build-bench" "$@"
