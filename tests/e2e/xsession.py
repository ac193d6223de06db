# SPDX-License-Identifier: MIT
"""An Xvfb with metacity on it, and the person at its keyboard and mouse."""

import contextlib
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import xlib
from processes import WINDOW_TIMEOUT, become_subreaper, die_with_parent, end_group, poll_until, reap_orphans
from screen import ScreenReading


class XSession(ScreenReading):
    """An Xvfb with metacity on it."""

    def __init__(self, width=1280, height=1024, dpi=96, xft_dpi=None):
        self.width, self.height, self.dpi, self.xft_dpi = width, height, dpi, xft_dpi
        self.display = None
        self._xvfb = None
        self._wm = None
        self._dir = None
        self._mapped_keysyms = set()

    # --- life cycle ---

    def start(self):
        become_subreaper()
        self._dir = tempfile.mkdtemp(prefix="kavorin-e2e-x-")
        os.chmod(self._dir, 0o700)
        try:
            self._start_xvfb()
            if self.xft_dpi:
                self.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {self.xft_dpi}\n")
            self._start_wm()
            # Every character the tests type gets a key of its own before any program starts, so
            # that typing never changes the key map under a running program.
            self.ensure_keysyms("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýžЖж€ß·→")
            # Metacity claims the screen, and takes a new key map, seconds before it frames
            # windows again; the X requests of a program started meanwhile wait for it, which
            # would shift every timing under test.
            with xlib.Display(self.display) as display:
                if not display.frames_a_new_window(WINDOW_TIMEOUT):
                    raise RuntimeError("metacity does not frame windows: " + self._log("metacity.log"))
        except BaseException:
            self.stop()
            raise
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = open(Path(self._dir) / "xvfb.log", "wb")
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                 "-dpi", str(self.dpi), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True, preexec_fn=die_with_parent)
        finally:
            os.close(write_end)
            log.close()
        try:
            number = b""
            deadline = time.monotonic() + WINDOW_TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display: " + self._log("xvfb.log"))
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended: " + self._log("xvfb.log"))
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def _start_wm(self):
        env = self.env()
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(NO_AT_BRIDGE="1", GTK_A11Y="none", GSETTINGS_BACKEND="memory")
        log = open(Path(self._dir) / "metacity.log", "wb")
        try:
            self._wm = subprocess.Popen(["dbus-run-session", "--", "metacity", "--sm-disable"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True, preexec_fn=die_with_parent)
        finally:
            log.close()

        def wm_ready():
            if self._wm.poll() is not None:
                raise RuntimeError("metacity ended: " + self._log("metacity.log"))
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"], check=False)
            return "window id #" in out and "_NET_CLOSE_WINDOW" in out

        poll_until(wm_ready, WINDOW_TIMEOUT, 0.1, "metacity to manage the screen")

    def ensure_wm(self):
        """Starts metacity again if it has ended. It dies of a BadWindow race of its own when
        the pointer moves while a window is being destroyed; that is no fault of the program
        under test, and must not fail the tests that come after it."""
        if self._wm is not None and self._wm.poll() is not None:
            print("metacity had ended; started again: " + self._log("metacity.log")[-300:], file=sys.stderr)
            self._start_wm()

    def _log(self, name):
        with contextlib.suppress(OSError):
            return (Path(self._dir) / name).read_text(errors="replace")[-2000:]
        return ""

    def stop(self):
        # The X server first: metacity then ends by itself and dbus-run-session ends its bus and
        # reaps both, which leaves no orphan behind.
        end_group(self._xvfb)
        self._xvfb = None
        if self._wm is not None:
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._wm.wait(5)
            end_group(self._wm)
            reap_orphans(self._wm.pid)
            self._wm = None
        if self._dir:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None

    def env(self):
        """The environment of a program started on this display, as on a plain X desktop."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = self._dir
        # Without a session bus, D-Bus would start one per display through X, never to end it.
        env.setdefault("DBUS_SESSION_BUS_ADDRESS", "disabled:")
        return env

    def run(self, args, input=None, check=True):
        result = subprocess.run(args, env=self.env(), input=input, capture_output=True, text=True,
                                timeout=60)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args[0]} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    # --- windows ---

    def windows(self, title, visible=True):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else [])
        out = self.run(args + ["--name", "^" + re.escape(title) + "$"], check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=WINDOW_TIMEOUT, program=None):
        def found():
            if program is not None and program.poll() is not None:
                raise AssertionError(f"the program ended ({program.poll()}) before '{title}' showed; "
                                     f"stderr: {program.stderr_text()}")
            return self.windows(title)

        return poll_until(found, timeout, message=f"a window '{title}'")[0]

    def wait_settled(self, window, timeout=WINDOW_TIMEOUT):
        """Waits until the window manager has framed the window and it stopped moving."""
        last = [None, 0]

        def settled():
            if not self.frame_extents(window):
                return False
            geometry = self.geometry(window)
            if geometry == last[0]:
                last[1] += 1
            else:
                last[:] = [geometry, 0]
            return last[1] >= 3

        try:
            poll_until(settled, timeout, 0.1, "the window to settle")
        except AssertionError as failure:
            wm = "running" if self._wm is not None and self._wm.poll() is None else "ended"
            raise AssertionError(f"{failure}: geometry {last[0]}, frame extents {self.frame_extents(window)}, "
                                 f"metacity {wm}: {self._log('metacity.log')}") from None

    def geometry(self, window):
        out = self.run(["xwininfo", "-id", str(window)])

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))

        return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
                "width": field("Width"), "height": field("Height"),
                "mapped": "IsViewable" in out}

    def prop(self, window, name):
        return self.run(["xprop", "-id", str(window), name], check=False)

    def frame_extents(self, window):
        """(left, right, top, bottom), or None while the window manager has not set them."""
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", self.prop(window, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in match.groups()) if match else None

    def atoms(self, window, name):
        out = self.prop(window, name)
        return [] if "=" not in out else [a.strip() for a in out.split("=", 1)[1].split(",")]

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
        return int(match.group(1), 16) if match else None

    def activate(self, window):
        self.run(["xdotool", "windowactivate", str(window)], check=False)
        poll_until(lambda: self.active_window() == window, WINDOW_TIMEOUT, message="the window to get the focus")

    # --- input ---

    def click(self, window, point):
        x, y = point
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])

    def park_pointer(self):
        """Moves the mouse pointer to the screen's top left corner, off every window."""
        self.run(["xdotool", "mousemove", "0", "0"])

    def drag(self, window, start, end):
        self.run(["xdotool", "mousemove", "--window", str(window), str(start[0]), str(start[1]),
                  "mousedown", "1", "mousemove", "--window", str(window), str(end[0]), str(end[1]),
                  "mouseup", "1"])

    def key(self, *keys):
        self.run(["xdotool", "key", "--delay", "40"] + list(keys))

    def type(self, text):
        self.ensure_keysyms(text)
        for i, line in enumerate(text.split("\n")):
            if i:
                self.key("Return")
            if line:
                self.run(["xdotool", "type", "--delay", "20", "--", line])

    def ensure_keysyms(self, text):
        """Gives every non-ASCII character of text a key of its own in the server's key map.

        Left to itself, xdotool rebinds one spare key for each such character while typing; Qt
        reads the new map some time after the change, so characters get lost now and then.
        """
        wanted = [c for c in dict.fromkeys(text) if ord(c) > 127 and c not in self._mapped_keysyms]
        if not wanted:
            return
        spare = []
        for line in self.run(["xmodmap", "-pke"]).splitlines():
            fields = line.split()
            code, syms = int(fields[1]), fields[3:]
            if code > 8 and all(s == "NoSymbol" or s.startswith("XF86") for s in syms):
                spare.append(code)
        if len(spare) < len(wanted):
            raise RuntimeError("not enough spare keys for " + "".join(wanted))
        expressions = []
        for code, char in zip(spare, wanted):
            expressions += ["-e", f"keycode {code} = U{ord(char):04X} U{ord(char):04X}"]
        self.run(["xmodmap"] + expressions)
        self._mapped_keysyms.update(wanted)

    # --- the window manager ---

    def request_close(self, window):
        with xlib.Display(self.display) as display:
            display.request_close(window)

    def send_delete_window(self, window):
        with xlib.Display(self.display) as display:
            display.send_delete_window(window)
