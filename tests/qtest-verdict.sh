#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one Qt Test executable and passes only when it exits with 0 AND its totals line counts no
# failure. Either alone lies: the immediate exit ends a process with code 0 in the middle of a
# test, and a sanitizer report turns a clean totals line into exit code 1.
# Usage: qtest-verdict.sh EXECUTABLE [ARGUMENTS...]
set -u
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# CTest kills only this script when a test times out; the test dies with it instead of
# living on as an orphan that holds the display.
setpriv --pdeathsig KILL -- "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    echo "FAIL: $1 exited with code $status"
    exit 1
fi
if ! grep -Eq '^Totals: [0-9]+ passed, 0 failed' "$log"; then
    echo "FAIL: $1 exited with code 0 before a totals line without failures"
    exit 1
fi
