#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Builds the program as the Debian package ships it: Release, at Debian's -O2 (not CMake's -O3),
# with Debian's hardening flags and debugging information, which an install strips off.
# The Debian package and the install from source both build this way.
# Usage: scripts/release-build.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "$1")"
"$root/scripts/install-deps.sh" package >&2

# Files and folders get Debian's permissions whatever the caller's umask.
umask 022
# PIE, full RELRO, BIND_NOW, FORTIFY_SOURCE and the stack protector. dpkg-buildflags maps the
# source folder to "." in what the compiler records; the build folder is mapped too, so that a
# build gives the same bytes wherever it is made.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cd "$root"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$build=."
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j"$(nproc)" >&2
