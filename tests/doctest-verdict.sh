#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one doctest executable (under an emulator such as wine when one is given first) and passes
# only when it exits with 0 AND it printed doctest's closing status of success. Either alone lies:
# a test that reaches an exit of the program ends the process with code 0 before doctest's totals,
# and a sanitizer report turns a successful status into a non-zero exit code.
# Usage: doctest-verdict.sh [EMULATOR] EXECUTABLE [ARGUMENTS...]
set -u
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# CTest kills only this script when a test times out; the test dies with it.
setpriv --pdeathsig KILL -- "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    echo "FAIL: $* exited with code $status"
    exit 1
fi
if ! grep -q '^\[doctest\] Status: SUCCESS!' "$log"; then
    echo "FAIL: $* exited with code 0 before doctest's status of success"
    exit 1
fi
