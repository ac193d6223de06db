#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Builds the Debian packages with dpkg-buildpackage, as a packager would: the program's .deb and
# its -dbgsym companion, and the source package (.dsc, .tar.xz) with its .buildinfo and
# .changes, all into OUTPUT_DIR. The build runs on a copy of the sources in OUTPUT_DIR/source,
# so that the checkout and the folder above it stay as they were, and so that the build sees the
# same folders relative to one another wherever OUTPUT_DIR is: two runs give the same bytes. The
# last line printed is the path of the .deb.
# Usage: scripts/package.sh [OUTPUT_DIR]   (default: build-deb)
set -euo pipefail
[ $# -le 1 ] || { echo "usage: $0 [OUTPUT_DIR]" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build-deb}")"

is_git=0
git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 && is_git=1
# Inside the checkout, the output would become part of the next run's sources: only a folder
# the copy below leaves out will do.
case "$out/" in
    "$root/build/"* | "$root/build-"*) ;;
    "$root/"*)
        if [ "$is_git" = 0 ] || ! git -C "$root" check-ignore -q -- "$out/"; then
            echo "$0: $out is inside the sources but not an ignored folder: use build-deb or another build-*/ folder, or one outside the sources" >&2
            exit 2
        fi ;;
esac
"$root/scripts/install-deps.sh" package >&2

umask 022
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)"
source="$out/source/kavorinlumex-$version"
rm -rf -- "$out/source"
mkdir -p -- "$source"
# What the checkout holds but its build folders; files keep only their executable bit.
if [ "$is_git" = 1 ]; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
        (cd "$root" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$root" --null --no-recursion -cf - -T - | tar -C "$source" --no-same-permissions -xf -
else
    tar -C "$root" --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . |
        tar -C "$source" --no-same-permissions -xf -
fi
chmod -R u+rwX,go=rX -- "$source"

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd "$source" && dpkg-buildpackage -us -uc -j"$jobs") >&2

built=("$out"/source/kavorinlumex*_"$version"*)
rm -f -- "$out"/kavorinlumex*_"$version"*
mv -- "${built[@]}" "$out/"
rm -rf -- "$out/source"
package=("$out"/kavorinlumex_"$version"_*.deb)
[ -f "${package[0]}" ] || { echo "no package was made in $out" >&2; exit 1; }
echo "${package[0]}"
