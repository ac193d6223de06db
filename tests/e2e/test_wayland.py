# SPDX-License-Identifier: MIT
"""Under a Wayland session: the program starts on Qt's Wayland platform in weston's headless
compositor, with no X server anywhere, shows its window with the note, and SIGTERM ends it
with exit code 0."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import atspi
from harness import BINARY, NOTE, SETTING, WINDOW_TIMEOUT, Program, poll_until
from processes import die_with_parent, end_group
from screen import Image

SOCKET = "wayland-kavorin"
BLUE = (0, 0, 255)  # the heading "Informace:"
RED = (255, 0, 0)  # the note
FACE = (239, 239, 239)  # a window's face, the title bar Qt draws on Wayland included
TITLE_ROWS = 26  # the part of Qt's title bar that holds the caption and the buttons
PANEL_ROWS = 32  # weston's panel with its clock


def setUpModule():
    atspi.start_bus()


def tearDownModule():
    atspi.stop_bus()


class Weston:
    """weston on its headless backend, drawing with pixman so that screenshots hold pixels."""

    def __init__(self):
        self.dir = None
        self._weston = None

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="kavorin-e2e-wl-")  # mode 0700, as the protocol asks
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.dir
        # --debug lets weston-screenshooter read the output.
        self._weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={SOCKET}", "--width=1024",
             "--height=768", "--no-config", "--idle-time=0", "--debug", f"--log={self.dir}/weston.log"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=die_with_parent)

        def ready():
            if self._weston.poll() is not None:
                raise RuntimeError("weston ended: " + self.log())
            return (Path(self.dir) / SOCKET).is_socket()

        poll_until(ready, WINDOW_TIMEOUT, 0.1, "weston's socket")
        return self

    def stop(self):
        end_group(self._weston)
        self._weston = None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    def log(self):
        try:
            return (Path(self.dir) / "weston.log").read_text(errors="replace")[-2000:]
        except OSError:
            return ""

    def env(self):
        """A Wayland session's environment: no X display at all."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_") and k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=self.dir, WAYLAND_DISPLAY=SOCKET, XDG_SESSION_TYPE="wayland")
        return atspi.program_env(env)

    def screenshot(self):
        """What weston's output shows now."""
        shots = Path(tempfile.mkdtemp(prefix="shot-", dir=self.dir))
        try:
            subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env(), capture_output=True, timeout=60,
                           check=True)
            png = next(shots.glob("*.png"))
            ppm = subprocess.run(["convert", str(png), "-depth", "8", "ppm:-"], capture_output=True, timeout=60,
                                 check=True).stdout
            return Image(ppm)
        finally:
            shutil.rmtree(shots, ignore_errors=True)


def face_rect(shot):
    """(left, top, right, bottom) of the pixels of a window's face: of the one window shown."""
    xs, ys = [], []
    for y in range(PANEL_ROWS, shot.height):
        for x in range(shot.width):
            if shot.pixel(x, y) == FACE:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def changed_rect(before, after, leave_out_rows):
    """(left, top, right, bottom) of what changed between two screenshots, below the panel and
    outside the rows leave_out_rows (a range)."""
    xs, ys = [], []
    for y in range(PANEL_ROWS, after.height):
        if y in leave_out_rows:
            continue
        for x in range(after.width):
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def title_runs(shot, rect):
    """The stretches of ink along a window's title bar, left to right, as (first, last) columns:
    the window icon where there is one, the caption's words, and the three buttons."""
    left, top, right, _ = rect
    # Inside the frame: the title bar's rounded corners show what lies behind the window.
    columns = [x for x in range(left + 3, right - 3)
               if any(min(shot.pixel(x, y)) < 215 for y in range(top, top + TITLE_ROWS))]
    runs = []
    for x in columns:
        # Letters of a word lie closer together than the words and the buttons.
        if runs and x - runs[-1][1] <= 4:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(run) for run in runs]


def caption_words(shot, rect):
    """The caption's words as title_runs finds them: the buttons and the icon left out."""
    runs = title_runs(shot, rect)[:-3]
    # The icon sits in the title bar's first 30 pixels, where the caption never begins.
    return [run for run in runs if run[0] >= rect[0] + 30]


def find(node, role):
    if node.get_role_name() == role:
        return node
    for child in atspi.children(node):
        found = find(child, role)
        if found is not None:
            return found
    return None


class WaylandTest(unittest.TestCase):
    def setUp(self):
        if not os.access(BINARY, os.X_OK):
            raise unittest.SkipTest(f"no program at {BINARY}; set KAVORINLUMEX_BINARY")
        self.weston = Weston().start()
        self.addCleanup(self.weston.stop)
        self.dir = tempfile.mkdtemp(prefix="kavorin-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def test_window_shows_the_note_and_sigterm_ends_it(self):
        note = "Zalít květiny\r\na koupit chléb".encode("cp1250")
        (Path(self.dir) / NOTE).write_bytes(note)
        (Path(self.dir) / SETTING).write_bytes(b"0\r\n")
        program = Program(self.weston, self.dir).start()
        self.addCleanup(program.stop)

        seen = {}

        def drawn():
            if program.poll() is not None:
                raise AssertionError(f"the program ended ({program.poll()}): {program.stderr_text()}")
            shot = self.weston.screenshot()
            whole = (0, 0, shot.width, shot.height)
            seen.update(heading=shot.count(whole, lambda rgb: rgb == BLUE),
                        note=shot.count(whole, lambda rgb: rgb == RED))
            return seen["heading"] > 300 and seen["note"] > 60

        # Only a Wayland client can draw there: no X server runs for it to fall back on.
        try:
            poll_until(drawn, WINDOW_TIMEOUT, 0.5, "the window on weston's output")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; pure blue and red pixels seen: {seen}") from None

        frame = atspi.window(atspi.application(program.process.pid), "frame", "KavorinLumex 0.6")
        memo = [c for c in atspi.children(frame) if c.get_role_name() == "text"][0]
        self.assertEqual(atspi.text(memo).splitlines(), ["Zalít květiny", "a koupit chléb"])

        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0)
        self.assertEqual((Path(self.dir) / NOTE).read_bytes(), note)
        self.assertEqual((Path(self.dir) / SETTING).read_bytes(), b"0\r\n")

    def test_about_box_is_a_child_of_the_window(self):
        # The one thing Wayland lets a program say about a dialog: its parent. Where the box goes
        # and what its title bar offers stay weston's and Qt's decoration's.
        os.environ["WAYLAND_DEBUG"] = "client"
        self.addCleanup(os.environ.pop, "WAYLAND_DEBUG", None)
        (Path(self.dir) / NOTE).write_bytes(b"Ahoj\r\n")
        (Path(self.dir) / SETTING).write_bytes(b"0\r\n")
        program = Program(self.weston, self.dir).start()
        self.addCleanup(program.stop)
        app = atspi.application(program.process.pid)
        frame = atspi.window(app, "frame", "KavorinLumex 0.6")
        atspi.press([c for c in atspi.children(frame) if c.get_name() == "Informace o programu"][0])
        atspi.window(app, "alert", "KavorinLumex")
        log = program.stderr_text()
        toplevels = re.findall(r"xdg_toplevel@(\d+)\.set_title\(\"([^\"]*)\"\)", log)
        ids = {title: number for number, title in toplevels}
        self.assertIn("KavorinLumex", ids, "no about box on the protocol")
        self.assertIn(f"xdg_toplevel@{ids['KavorinLumex']}.set_parent(xdg_toplevel@{ids['KavorinLumex 0.6']})", log)

    def test_error_and_about_boxes_show_their_whole_caption(self):
        # Qt draws the title bar here; it cuts a caption off where the buttons begin. Each box's
        # caption must be as wide as the same word in the wide main window's caption.
        program = Program(self.weston, self.dir).start()  # no note: an error box first
        self.addCleanup(program.stop)
        app = atspi.application(program.process.pid)
        error_box = atspi.window(app, "alert", "KavorinLumex")
        error_shot = poll_until(lambda: self.settled(lambda shot: shot.count(
            (0, 0, shot.width, shot.height), lambda rgb: rgb == FACE) > 10000), WINDOW_TIMEOUT, 0.5, "the error box drawn")
        error_rect = face_rect(error_shot)

        atspi.press(find(error_box, "push button"))
        frame = atspi.window(app, "frame", "KavorinLumex 0.6")
        main_shot = poll_until(lambda: self.settled(lambda shot: shot.count(
            (0, 0, shot.width, shot.height), lambda rgb: rgb == BLUE) > 300), WINDOW_TIMEOUT, 0.5, "the main window")
        main_rect = face_rect(main_shot)
        main_words = caption_words(main_shot, main_rect)
        self.assertEqual(len(main_words), 2, f"'KavorinLumex 0.6' in {title_runs(main_shot, main_rect)}")
        word = main_words[0][1] - main_words[0][0]

        atspi.press([c for c in atspi.children(frame) if c.get_name() == "Informace o programu"][0])
        atspi.window(app, "alert", "KavorinLumex")
        about_shot = poll_until(lambda: self.settled(lambda shot: shot.differing(main_shot) > 1000),
                                WINDOW_TIMEOUT, 0.5, "the about box drawn")
        # The main window's own title bar turns inactive: what else changed is the box.
        about_rect = changed_rect(main_shot, about_shot, range(main_rect[1], main_rect[1] + TITLE_ROWS + 4))

        for name, shot, rect in (("error box", error_shot, error_rect), ("about box", about_shot, about_rect)):
            with self.subTest(box=name):
                runs = title_runs(shot, rect)
                words = caption_words(shot, rect)
                self.assertEqual(len(words), 1, f"one word in {runs} of {rect}")
                # Cut off, the caption loses its last columns first: the x's right stroke.
                self.assertEqual(words[0][1] - words[0][0], word,
                                 f"caption {words[0]} against {main_words[0]} in the main window")
                # And it stands clear of the buttons, not run up against them.
                self.assertGreaterEqual(runs[-3][0] - words[0][1], 12, f"caption and buttons in {runs}")

    def settled(self, ready=lambda shot: True):
        """A screenshot once two in a row are the same and ready(shot) holds, else None."""
        first = self.weston.screenshot()
        time.sleep(0.3)
        second = self.weston.screenshot()
        return second if first.data == second.data and ready(second) else None


if __name__ == "__main__":
    unittest.main()
