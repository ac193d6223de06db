#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Builds the Debian package and its -dbgsym companion: a hardened Release build of its own
# (scripts/release-build.sh), packed by CPack. Two runs give the same bytes. The last line printed
# is the path of the .deb.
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
package=("$build"/kavorinlumex_*.deb)
[ -f "${package[0]}" ] || { echo "no package was made in $build" >&2; exit 1; }
echo "${package[0]}"
