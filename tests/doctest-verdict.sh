#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one doctest program and passes only when it exits with 0 (or the skip code 77) AND its
# status line reports success after at least one test case ran. Either alone lies, as for Qt Test
# (qtest-verdict.sh): the immediate exit ends a process with code 0 in the middle of a test case,
# before doctest prints its totals; a sanitizer report or a crash turns a clean status line into
# another exit code; a filter that matches nothing runs no case and still reports success.
# The program may come behind an emulator (scripts/wine-run.sh for an .exe): its output is the
# program's own, CR LF line ends included.
# Usage: doctest-verdict.sh [EMULATOR] PROGRAM [ARGUMENTS...]
set -u
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# CTest stops only this script when a test times out; the program (or wine-run.sh, which then
# ends its wine processes) is stopped with it instead of living on as an orphan.
setpriv --pdeathsig TERM -- "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
skipped=77
if [ "$status" -ne 0 ] && [ "$status" -ne "$skipped" ]; then
    echo "FAIL: $* exited with code $status"
    exit 1
fi
if ! grep -Eq '^\[doctest\] Status: SUCCESS!'$'\r''?$' "$log"; then
    echo "FAIL: $* exited with code $status before its totals line reported success"
    exit 1
fi
if ! grep -Eq '^\[doctest\] test cases: *[0-9]+ \| *[1-9][0-9]* passed \| *0 failed' "$log"; then
    echo "FAIL: $* ran no test case"
    exit 1
fi
exit "$status"
