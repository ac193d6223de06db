#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Builds the Debian package and its -dbgsym companion: a hardened Release build of its own
# (scripts/release-build.sh), packed by CPack. Two runs into build folders side by side give the
# same bytes (moc reaches the sources by paths relative to the build folder). The last line
# printed is the path of the .deb.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-deb)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-deb}")"

"$root/scripts/release-build.sh" "$build"
# Every time stamp in the package is the changelog's latest entry.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$root/dist/debian/changelog" -STimestamp)"
export SOURCE_DATE_EPOCH
umask 022
rm -f "$build"/kavorinlumex_*.deb "$build"/kavorinlumex-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB) >&2
# CPack 3.25 writes the -dbgsym package's md5sums with the absolute paths of its staging folder:
# they are written again relative to the root, as dpkg reads them, and the package made again.
dbgsym=("$build"/kavorinlumex-dbgsym_*.ddeb)
if [ -f "${dbgsym[0]}" ]; then
    unpacked="$(mktemp -d)"
    trap 'rm -rf -- "$unpacked"' EXIT
    dpkg-deb -R "${dbgsym[0]}" "$unpacked/root"
    (cd "$unpacked/root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    dpkg-deb --root-owner-group -Zgzip --build "$unpacked/root" "${dbgsym[0]}" >&2
fi
package=("$build"/kavorinlumex_*.deb)
[ -f "${package[0]}" ] || { echo "no package was made in $build" >&2; exit 1; }
echo "${package[0]}"
