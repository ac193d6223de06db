#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build/ with the dev preset: everything, or the targets named.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset dev -j"$(nproc)" "${targets[@]}"
