#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Builds the Debian package: a Release build of its own with Debian's hardening flags, packed
# by CPack. The last line printed is the path of the .deb.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-deb)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" package >&2
build="$(realpath -m "${1:-$root/build-deb}")"

# Files and folders in the package get Debian's permissions whatever the caller's umask.
umask 022
# PIE, full RELRO, BIND_NOW, FORTIFY_SOURCE and the stack protector.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/kavorinlumex_*.deb
(cd "$build" && cpack -G DEB) >&2
package=("$build"/kavorinlumex_*.deb)
[ -f "${package[0]}" ] || { echo "no package was made in $build" >&2; exit 1; }
echo "${package[0]}"
