#!/usr/bin/env bash
# Start-up benchmark: time from exec to the mapped window, and peak memory, for KavorinLumex and
# for xmessage showing the same note. Usage: bench/startup.sh [runs]   (needs scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10}"
program="$root/build/src/kavorinlumex"

scratch="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$scratch/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cp "$root/samples/kavor_l.dat" "$root/samples/Kavor_l.vyp" "$scratch/"
cd "$scratch"
until [ -s display ]; do sleep 0.05; done
export DISPLAY=":$(cat display)"

# Milliseconds from exec until a window with this name is mapped, then the peak RSS in KiB.
measure() {
    local name="$1"; shift
    local start end pid
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "$name" >/dev/null 2>&1; do sleep 0.002; done
    end=$(date +%s%N)
    sleep 0.2
    local peak
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$(( (end - start) / 1000000 )) $peak"
}

report() {
    local label="$1"; shift
    local times=() peak=0 t m
    for _ in $(seq "$runs"); do
        read -r t m < <(measure "$@")
        times+=("$t"); peak=$m
    done
    printf '%-14s median %4d ms to a mapped window, peak RSS %6d KiB (%d runs)\n' "$label" \
        "$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" "$peak" "$runs"
}

report kavorinlumex "^KavorinLumex 0.6$" "$program"
report xmessage "^xmessage$" xmessage -file kavor_l.dat
