"""Runs the real program under its own Xvfb and metacity and drives it with xdotool, as a person
would. Every X server, window manager and program started here is ended again, also when a test
fails half-way."""

import contextlib
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import xlib

HERE = Path(__file__).resolve().parent
BINARY = os.environ.get("KAVORINLUMEX_BINARY") or str(HERE.parent.parent / "build" / "src" / "kavorinlumex")

NOTE = "kavor_l.dat"
SETTING = "Kavor_l.vyp"
MAIN_TITLE = "KavorinLumex 0.6"
BOX_TITLE = "KavorinLumex"

# Client-area rectangles (left, top, width, height) of the controls a person clicks.
OK_BUTTON = (258, 222, 361, 97)
EDIT_BUTTON = (258, 330, 361, 49)
ABOUT_BUTTON = (258, 390, 361, 49)
SAVE_BUTTON = (258, 221, 361, 156)
CANCEL_BUTTON = (258, 376, 361, 63)
MEMO = (18, 60, 601, 157)
CHECK_BOX_INDICATOR = (20, 224, 17, 17)
BANNER_AT = (70, 20)
HEADING = (240, 6, 170, 40)  # the blue "Informace:"

# Generous: a loaded shared machine can take seconds to start a Qt program.
WINDOW_TIMEOUT = 30.0


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def _die_with_parent():
    # Should the test runner itself be killed, nothing it started outlives it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _end_group(process, grace=3.0):
    """Ends a process started in a session of its own, with everything left in its group."""
    if process is None or process.returncode is not None:
        return  # reaped before: its id may belong to someone else by now
    # Until it is reaped, the leader's id, and so its group's, stays ours.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None:
            break
        time.sleep(0.05)
    # Whatever ignored the request, a bus daemon left behind, say.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def _become_subreaper():
    # Processes that outlive their parent in a group we started (dbus-run-session leaves its bus
    # daemon behind) come to us, to be reaped, instead of to an init that may never reap them.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1)  # PR_SET_CHILD_SUBREAPER


def _reap_orphans(group, timeout=3.0):
    """Ends and reaps the children of ours left over from process group `group`."""
    deadline = time.monotonic() + timeout
    while True:
        left = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            state, parent, pgrp = fields[0], int(fields[1]), int(fields[2])
            if parent == os.getpid() and pgrp == group:
                left.append((int(entry.name), state))
        if not left:
            return
        for pid, state in left:
            # Still our unreaped child, so the id cannot belong to anyone else.
            if state != "Z" and time.monotonic() > deadline:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, os.WNOHANG)
        time.sleep(0.05)


def poll_until(condition, timeout, interval=0.05, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {message}")
        time.sleep(interval)


class Image:
    """An RGB screenshot, read from ImageMagick's PPM output."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(ppm, pos)
            fields.append(match.group(2))
            pos = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, rect, predicate):
        left, top, width, height = rect
        return sum(1 for y in range(top, top + height) for x in range(left, left + width)
                   if predicate(self.pixel(x, y)))


def is_dark(rgb):
    return max(rgb) < 90


class XSession:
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
        _become_subreaper()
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
                start_new_session=True, preexec_fn=_die_with_parent)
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
                                        start_new_session=True, preexec_fn=_die_with_parent)
        finally:
            log.close()

        def wm_ready():
            if self._wm.poll() is not None:
                raise RuntimeError("metacity ended: " + self._log("metacity.log"))
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"], check=False)
            return "window id #" in out and "_NET_CLOSE_WINDOW" in out

        poll_until(wm_ready, WINDOW_TIMEOUT, 0.1, "metacity to manage the screen")

    def _log(self, name):
        with contextlib.suppress(OSError):
            return (Path(self._dir) / name).read_text(errors="replace")[-2000:]
        return ""

    def stop(self):
        # The X server first: metacity then ends by itself and dbus-run-session ends its bus and
        # reaps both, which leaves no orphan behind.
        _end_group(self._xvfb)
        self._xvfb = None
        if self._wm is not None:
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._wm.wait(5)
            _end_group(self._wm)
            _reap_orphans(self._wm.pid)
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

        poll_until(settled, timeout, 0.1, "the window to settle")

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

    # --- reading the screen ---

    def image(self, window):
        out = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env(),
                             capture_output=True, timeout=60, check=True).stdout
        return Image(out)

    def screenshot(self, window, path):
        subprocess.run(["import", "-window", str(window), str(path)], env=self.env(), capture_output=True,
                       timeout=60, check=True)

    def message_box_text(self, window):
        """Selects a message box's text with the mouse and copies it out, as a person could.

        Its label lets the mouse select text but offers no "select all", and the first or last
        character may be too narrow to start a drag on. So two drags from one point inside the
        first line, one to the box's bottom right corner and one to its top left corner, each
        select the text from there to one end; together they are the whole text.
        """
        found = poll_until(lambda: self._text_area(window), WINDOW_TIMEOUT, 0.1, "the message box's text")
        point, elsewhere, width, height = found
        self.drag(window, point, (0, 0))
        self.key("ctrl+c")
        head = self.clipboard_text()
        # A press inside the selection would drag it away; a click outside it drops it. Far from
        # the point, so that the next press is no double click.
        self.click(window, elsewhere)
        self.drag(window, point, (width - 1, height - 1))
        self.key("ctrl+c")
        tail = self.clipboard_text()
        return head + tail

    def _text_area(self, window):
        """A point in the middle of the box's first line of text, or None before it is drawn."""
        image = self.image(window)
        rows = [y for y in range(image.height) if any(is_dark(image.pixel(x, y)) for x in range(image.width))]
        # Bands of dark rows: the text, then the button row at the bottom.
        bands = []
        for y in rows:
            if bands and y - bands[-1][-1] <= 12:
                bands[-1].append(y)
            else:
                bands.append([y])
        if len(bands) < 2:
            return None
        top = bands[0][0]
        # A glyph of the first line, near its middle.
        line = range(top, top + 6)
        dark_x = [x for x in range(image.width) if any(is_dark(image.pixel(x, y)) for y in line)]
        middle = dark_x[len(dark_x) // 2]
        return (middle, top + 4), (dark_x[-1] - 1, top + 4), image.width, image.height

    def clipboard_text(self):
        """The clipboard's text; waits while nobody owns the clipboard yet.

        The copy keys reach the program before this request does, so the text is the fresh one."""
        with xlib.Display(self.display) as display:
            def owned():
                text = display.clipboard_text()
                return text is not None and (text,)

            return poll_until(owned, 5.0, 0.1, "the clipboard")[0]

    # --- the window manager ---

    def request_close(self, window):
        with xlib.Display(self.display) as display:
            display.request_close(window)

    def send_delete_window(self, window):
        with xlib.Display(self.display) as display:
            display.send_delete_window(window)


class Program:
    """One run of the program in a directory."""

    def __init__(self, session, directory):
        self.session = session
        self.directory = directory
        self.process = None
        self.started = None
        self.ended = None
        self._stderr = tempfile.TemporaryFile()

    def start(self):
        self.started = time.monotonic()
        self.process = subprocess.Popen([BINARY], cwd=self.directory, env=self.session.env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr, start_new_session=True,
                                        preexec_fn=_die_with_parent)
        return self

    def poll(self):
        code = self.process.poll()
        if code is not None and self.ended is None:
            self.ended = time.monotonic()
        return code

    def wait(self, timeout):
        """The exit code; fails the test if the program is still running after timeout seconds."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs after {timeout} s") from None
        if self.ended is None:
            self.ended = time.monotonic()
        return code

    def lifetime(self):
        return self.ended - self.started

    def stderr_text(self):
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def stop(self):
        if self.process is not None:
            _end_group(self.process, grace=0.5)
        self._stderr.close()


class E2ETestCase(unittest.TestCase):
    """One X session per test class; one scratch directory and program run per test."""

    screen = (1280, 1024)
    dpi = 96
    session_class = XSession

    @classmethod
    def setUpClass(cls):
        if not os.access(BINARY, os.X_OK):
            raise unittest.SkipTest(f"no program at {BINARY}; set KAVORINLUMEX_BINARY")
        cls.x = cls.session_class(*cls.screen, dpi=cls.dpi)
        cls.addClassCleanup(cls.x.stop)
        cls.x.start()

    def setUp(self):
        self._programs = []
        self.new_dir()

    @contextlib.contextmanager
    def case(self, **params):
        """One case of a table: a subtest in a fresh directory, its programs ended after it."""
        with self.subTest(**params):
            self.new_dir()
            first = len(self._programs)
            try:
                yield
            finally:
                for program in self._programs[first:]:
                    program.stop()

    def new_dir(self):
        """A fresh scratch directory as the current one; for each case of a table."""
        self.dir = tempfile.mkdtemp(prefix="kavorin-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    # --- files ---

    def write(self, name, data, mode=0o644):
        path = Path(self.dir) / name
        path.write_bytes(data)
        os.chmod(path, mode)

    def read(self, name):
        return (Path(self.dir) / name).read_bytes()

    def files(self, note=b"Ahoj\r\n", setting=b"0\r\n"):
        """Puts the note and the setting in the scratch directory; None leaves one out."""
        if note is not None:
            self.write(NOTE, note)
        if setting is not None:
            self.write(SETTING, setting)

    def snapshot(self):
        return {p.name: p.read_bytes() for p in sorted(Path(self.dir).iterdir())}

    # --- the program ---

    def launch(self):
        program = Program(self.x, self.dir)
        self.addCleanup(program.stop)
        self._programs.append(program)
        return program.start()

    def main_window(self, program):
        """The main window once it is placed and drawn."""
        window = self.x.wait_window(MAIN_TITLE, program=program)
        self.x.wait_settled(window)
        poll_until(lambda: self.x.image(window).count(HEADING, lambda rgb: rgb == (0, 0, 255)) > 50,
                   WINDOW_TIMEOUT, 0.1, "the window to be drawn")
        return window

    def start(self, **files):
        """Starts the program on the given files and waits for its settled main window."""
        self.files(**files)
        program = self.launch()
        return program, self.main_window(program)

    def wait_box(self, program):
        return self.x.wait_window(BOX_TITLE, program=program)

    def assert_box_closes(self, box):
        poll_until(lambda: box not in self.x.windows(BOX_TITLE), WINDOW_TIMEOUT, message="the box to close")

    def ticked(self, window):
        """Whether the check box shows its tick mark."""
        return self.x.image(window).count(CHECK_BOX_INDICATOR, is_dark) > 8

    def banner_shown(self, window):
        return self.x.image(window).pixel(*BANNER_AT) == (0, 0, 0)

    def memo_text(self, window):
        """The memo's whole text as a person copies it out: click in, select all, copy."""
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+a", "ctrl+c")
        return self.x.clipboard_text()

    def enter_edit_mode(self, window):
        self.x.click(window, centre(EDIT_BUTTON))
        poll_until(lambda: self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode")
