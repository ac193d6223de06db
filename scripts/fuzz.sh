#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (tests/fuzz) with clang and runs each for SECONDS (default 20),
# starting from its seed corpus in tests/fuzz/corpus. Inputs the fuzzer finds interesting are kept
# in build-fuzz/corpus, never in the tree; an input that fails is left in build-fuzz/findings.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
# Quoted: the path may hold a blank.
export LSAN_OPTIONS="suppressions='$root/tests/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for target in settingflag cp1250 noteroundtrip; do
    # Absolute: a target may change its working directory.
    corpus="$root/build-fuzz/corpus/$target"
    findings="$root/build-fuzz/findings/$target"
    log="$root/build-fuzz/fuzz_$target.log"
    mkdir -p "$corpus" "$findings"
    if "$root/build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "fuzz_$target: $runs inputs in ${seconds} s, no failure ($(ls "$corpus" | wc -l) in its corpus)"
    else
        tail -n 60 "$log"
        echo "fuzz_$target FAILED: see $log and $findings"
        failed+=("$target")
    fi
done
[ ${#failed[@]} -eq 0 ]
