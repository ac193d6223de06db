#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running or testing needs, when some are missing.
# What the build needs is debian/control's Build-Depends, here and for dpkg-buildpackage alike.
# Usage: scripts/install-deps.sh run|test|package|bench|windows
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

run=(qt6-qpa-plugins fonts-liberation2 qt6-translations-l10n)
test=(xvfb xauth dbus xdotool x11-utils x11-xserver-utils imagemagick python3 metacity
      desktop-file-utils appstream man-db
      at-spi2-core gir1.2-atspi-2.0 python3-gi weston qt6-wayland
      acl attr)
# The layout check of scripts/test.sh.
format=(clang-format)
# libFuzzer and the sanitizer runtimes come with Debian's clang.
fuzz=(clang-14 libclang-rt-14-dev)
# Checking the Debian packages, and gdb reading the debugging one.
package=(lintian file gdb)
# bench/run.sh: the X client that times drawing, Google Benchmark, the peers it compares with, and
# perf, which counts a whole process at rest.
bench=(pkg-config libx11-dev libxdamage-dev libbenchmark-dev x11-apps zenity yad linux-perf)
# scripts/build-windows.sh (with the build list: assetc runs natively): the cross compiler with
# posix threads, wine for the .exe tests, NSIS for the installer; chattr (e2fsprogs) and mount
# make the seam tests' obstacles; the Linux suite's X session (Xvfb, metacity, xdotool ...) drives
# the .exe's windows.
windows=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine nsis e2fsprogs mount python3
         xvfb xauth dbus metacity xdotool x11-utils x11-xserver-utils imagemagick libx11-6)

case "${1:-run}" in
    run) wanted=("${run[@]}") ;;
    test) wanted=("${run[@]}" "${test[@]}" "${fuzz[@]}" "${package[@]}" "${format[@]}") ;;
    package) wanted=("${package[@]}") ;;
    bench) wanted=("${run[@]}" "${test[@]}" "${bench[@]}") ;;
    windows) wanted=("${windows[@]}") ;;
    *) echo "usage: $0 run|test|package|bench|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# dpkg-checkbuilddeps (dpkg-dev, part of build-essential) checks build-essential as well.
build_missing=0
(cd "$root" && dpkg-checkbuilddeps) >/dev/null 2>&1 || build_missing=1
[ ${#missing[@]} -eq 0 ] && [ "$build_missing" = 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to install what is missing" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
if [ "$build_missing" = 1 ]; then
    echo "Installing the missing build dependencies of debian/control"
    "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends "$root"
fi
# metacity without recommends: its recommends pull in a whole desktop.
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
