#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running or testing needs, when some are missing.
# Usage: scripts/install-deps.sh run|test|package|bench|windows
set -euo pipefail

build=(g++ cmake make qt6-base-dev libxcb1-dev librsvg2-bin doctest-dev)
run=(qt6-qpa-plugins fonts-liberation2 qt6-translations-l10n)
test=(xvfb xauth dbus xdotool x11-utils x11-xserver-utils imagemagick python3 metacity
      desktop-file-utils appstream man-db
      at-spi2-core gir1.2-atspi-2.0 python3-gi weston qt6-wayland
      acl attr)
# The layout check of scripts/test.sh.
format=(clang-format)
# libFuzzer and the sanitizer runtimes come with Debian's clang.
fuzz=(clang-14 libclang-rt-14-dev)
# Building the Debian package and checking it.
package=(dpkg-dev file lintian)
# bench/run.sh: the X client that times drawing, Google Benchmark, the peers it compares with, and
# perf, which counts a whole process at rest.
bench=(pkg-config libx11-dev libxdamage-dev libbenchmark-dev x11-apps zenity yad linux-perf)
# scripts/build-windows.sh (with the build list: assetc runs natively): the cross compiler with
# posix threads, wine for the .exe tests, NSIS for the installer; chattr (e2fsprogs) and mount
# make the seam tests' obstacles; Xvfb and xdotool drive the .exe's windows.
windows=(g++-mingw-w64-x86-64-posix wine wine64 nsis e2fsprogs mount xvfb xauth xdotool x11-utils)

case "${1:-run}" in
    run) wanted=("${build[@]}" "${run[@]}") ;;
    test) wanted=("${build[@]}" "${run[@]}" "${test[@]}" "${fuzz[@]}" "${package[@]}" "${format[@]}") ;;
    package) wanted=("${build[@]}" "${package[@]}") ;;
    bench) wanted=("${build[@]}" "${run[@]}" "${test[@]}" "${bench[@]}") ;;
    windows) wanted=("${build[@]}" "${windows[@]}") ;;
    *) echo "usage: $0 run|test|package|bench|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# metacity without recommends: its recommends pull in a whole desktop.
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
