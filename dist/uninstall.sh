#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Removes the last install from source made from this build folder: every file it laid down
# (install_manifest.txt) and every folder it made (install_folders.txt), nothing else. A folder
# that holds something else since is kept, and said so.
# Usage: sh BUILD_DIR/uninstall.sh   (with sudo for an install for every user)
set -eu
here=$(dirname -- "$0")
manifest=$here/install_manifest.txt
folders=$here/install_folders.txt
if [ ! -f "$manifest" ] || [ ! -f "$folders" ]; then
    echo "$0: nothing to remove: no install was made from $here" >&2
    exit 1
fi
# The place installed into, DESTDIR, then the folders, the deepest first; the manifest's paths
# lack DESTDIR.
destdir=$(sed -n "2s/^DESTDIR=//p" -- "$folders")
status=0
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    file=$destdir$file
    if [ -L "$file" ] || [ -f "$file" ]; then
        rm -f -- "$file" || status=1
    fi
done <"$manifest"
sed 1,2d -- "$folders" | while IFS= read -r folder || [ -n "$folder" ]; do
    [ -n "$folder" ] && [ -d "$folder" ] || continue
    if ! rmdir -- "$folder" 2>/dev/null; then
        echo "$0: kept $folder: it holds files the install did not make" >&2
    fi
done

exit "$status"
