#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes (setup) or removes (cleanup) the obstacles that only root can make, in FOLDER:
#   small-disk/  a tmpfs of 256 KiB, for a disk that fills up
#   fixed-note/  a folder whose kavor_l.dat is immutable: readable, but nothing takes its name
#   fifo/        kavor_l.dat and Kavor_l.vyp as FIFOs, which a Windows program cannot make
# Where one cannot be made, FOLDER/<name>.unavailable says why and the cases that need it are skipped.
# Usage: obstacles.sh setup|cleanup FOLDER
set -uo pipefail

action=${1:?usage: obstacles.sh setup|cleanup FOLDER}
folder=${2:?usage: obstacles.sh setup|cleanup FOLDER}

cleanup() {
    if [ -e "$folder/fixed-note/kavor_l.dat" ]; then
        chattr -i "$folder/fixed-note/kavor_l.dat" 2>/dev/null
    fi
    if mountpoint -q "$folder/small-disk"; then
        umount "$folder/small-disk" || return 1
    fi
    rm -rf "$folder"
}

setup() {
    cleanup || exit 1
    mkdir -p "$folder/small-disk" "$folder/fixed-note" "$folder/fifo" || exit 1
    local why
    if ! why=$(mount -t tmpfs -o size=256k,mode=0777 kavorin-small-disk "$folder/small-disk" 2>&1); then
        echo "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN): $why" >"$folder/small-disk.unavailable"
    fi
    printf 'old note\r\n' >"$folder/fixed-note/kavor_l.dat"
    if ! why=$(chattr +i "$folder/fixed-note/kavor_l.dat" 2>&1); then
        echo "cannot make a file immutable here (needs root and a file system that has the flag): $why" \
            >"$folder/fixed-note.unavailable"
    fi
    mkfifo "$folder/fifo/kavor_l.dat" "$folder/fifo/Kavor_l.vyp" || exit 1
    return 0
}

case "$action" in
    setup) setup ;;
    cleanup) cleanup ;;
    *) echo "usage: $0 setup|cleanup FOLDER" >&2; exit 2 ;;
esac
