#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test under a virtual X server; then the unit
# and widget tests again under AddressSanitizer, LeakSanitizer and UBSan (the asan preset), and
# each fuzz target for a short while; then cross-builds the Windows program and runs its tests as
# .exe under wine. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
"$root/scripts/install-deps.sh" windows
# The code keeps one layout: .clang-format's.
(cd "$root" && git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror)
"$root/scripts/build.sh"
# The end-to-end tests start an X server and a window manager of their own for each program run.
run_ctest() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
        dbus-run-session -- ctest --output-on-failure --timeout 600 -j2 "$@"
}
status=0
(cd "$root/build" && run_ctest "$@") || status=1

cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
(cd "$root/build-asan" && run_ctest --label-regex '^(qtest|core)$' "$@") || status=1

"$root/scripts/fuzz.sh" 20 || status=1

# The Windows program: the core's, the file seam's and the front end's tests as .exe under wine,
# the front end's on the virtual display; the end-to-end cases start X servers of their own.
if "$root/scripts/build-windows.sh"; then
    (cd "$root/build-win" && run_ctest "$@") || status=1
else
    status=1
fi
exit $status
