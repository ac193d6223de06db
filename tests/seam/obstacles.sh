#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes (setup) or removes (cleanup) the obstacles that only root can make, in FOLDER:
#   small-disk/  a tmpfs of 256 KiB, for a disk that fills up
#   fixed-note/  a folder whose kavor_l.dat is immutable: readable, but nothing takes its name
#   closed-folder/  an immutable folder (it takes no new file) with a kavor_l.dat that can be written
#   small-closed/   the same on a tmpfs of 256 KiB
#   fifo/        kavor_l.dat and Kavor_l.vyp as FIFOs, which a Windows program cannot make
# Where one cannot be made, FOLDER/<name>.unavailable says why and the cases that need it are skipped.
# Usage: obstacles.sh setup|cleanup FOLDER
set -uo pipefail

action=${1:?usage: obstacles.sh setup|cleanup FOLDER}
folder=${2:?usage: obstacles.sh setup|cleanup FOLDER}

cleanup() {
    local place
    for place in "$folder/fixed-note/kavor_l.dat" "$folder/closed-folder" "$folder/small-closed"; do
        [ -e "$place" ] && chattr -i "$place" 2>/dev/null
    done
    for place in "$folder/small-disk" "$folder/small-closed"; do
        if mountpoint -q "$place"; then
            umount "$place" || return 1
        fi
    done
    rm -rf "$folder"
}

# A small tmpfs at a folder; false with the reason in why.
mount_small() {
    why=$(mount -t tmpfs -o size=256k,mode=0777 kavorin-small-disk "$1" 2>&1) ||
        { why="cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN): $why"; return 1; }
}

# Makes a folder immutable after giving it a note; false with the reason in why.
close_with_note() {
    printf 'old note\r\n' >"$1/kavor_l.dat"
    why=$(chattr +i "$1" 2>&1) ||
        { why="cannot make a folder immutable here (needs root and a file system that has the flag): $why"; return 1; }
}

setup() {
    cleanup || exit 1
    mkdir -p "$folder/small-disk" "$folder/fixed-note" "$folder/closed-folder" "$folder/small-closed" \
        "$folder/fifo" || exit 1
    local why
    mount_small "$folder/small-disk" || echo "$why" >"$folder/small-disk.unavailable"
    close_with_note "$folder/closed-folder" || echo "$why" >"$folder/closed-folder.unavailable"
    { mount_small "$folder/small-closed" && close_with_note "$folder/small-closed"; } ||
        echo "$why" >"$folder/small-closed.unavailable"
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
