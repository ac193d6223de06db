# SPDX-License-Identifier: MIT
"""The base of the end-to-end tests: the real program under its own Xvfb and metacity, driven
with xdotool as a person would, in a scratch directory per test. Processes, the X session and
reading the screen live in processes.py, xsession.py and screen.py."""

import contextlib
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import xlib
from clipboard import ClipboardOwner
from processes import BINARY, WINDOW_TIMEOUT, Program, poll_until  # noqa: F401 (for the tests)
from screen import is_dark
from xsession import XSession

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
EMPTY_MARKER = "kavorin-e2e: nothing copied"


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


class E2ETestCase(unittest.TestCase):
    """One X session per test class; one scratch directory and program run per test.

    It drives the Linux program; winharness.WinE2ETestCase drives the Windows one under wine with
    the same methods, so that the stories in stories/ are written once for both."""

    system = "Linux"
    select_all_keys = ("ctrl+a",)
    screen = (1280, 1024)
    dpi = 96
    xft_dpi = None  # a desktop set to another density says so in the X resources
    scale = 1  # how much Qt scales the window for that density
    session_class = XSession

    @classmethod
    def setUpClass(cls):
        if not os.access(BINARY, os.X_OK):
            raise unittest.SkipTest(f"no program at {BINARY}; set KAVORINLUMEX_BINARY")
        cls.x = cls.session_class(*cls.screen, dpi=cls.dpi, xft_dpi=cls.xft_dpi)
        cls.addClassCleanup(cls.x.stop)
        cls.x.start()

    def setUp(self):
        self._programs = []
        self.x.ensure_wm()
        self.new_dir()

    @contextlib.contextmanager
    def case(self, **params):
        """One case of a table: a subtest in a fresh directory, its programs ended after it."""
        with self.subTest(**params):
            self.x.ensure_wm()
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

    def launch(self, *args, rlimits=None):
        """Starts the program in the scratch directory, with args on its command line and the
        resource limits rlimits ({resource.RLIMIT_...: (soft, hard)}) set for it alone."""
        program = Program(self.x, self.dir, args, rlimits)
        self.addCleanup(program.stop)
        self._programs.append(program)
        return program.start()

    def main_window(self, program):
        """The main window once it is placed and drawn."""
        window = self.x.wait_window(MAIN_TITLE, program=program)
        if program.appeared is None:
            program.appeared = time.monotonic()
        self.x.wait_settled(window)
        heading = self.on_screen(window, HEADING)
        poll_until(lambda: self.x.image(window).count(heading, lambda rgb: rgb == (0, 0, 255)) > 50,
                   WINDOW_TIMEOUT, 0.1, "the window to be drawn")
        return window

    def on_screen(self, window, rect):
        """Where the settled window shows a rectangle of its layout: scaled as Qt scales it for
        the screen's density."""
        return tuple(round(c * self.scale) for c in rect)

    def start(self, **files):
        """Starts the program on the given files and waits for its settled main window."""
        self.files(**files)
        program = self.launch()
        return program, self.main_window(program)

    def outer_rect(self, window):
        """The window's rectangle on the screen with the frame the window manager gave it."""
        geometry = self.x.geometry(window)
        left, right, top, bottom = self.x.frame_extents(window)
        return (geometry["x"] - left, geometry["y"] - top,
                geometry["width"] + left + right, geometry["height"] + top + bottom)

    def assert_centred(self, window):
        """Centred on the screen by the outer size, frame included, as the window manager framed it,
        to the device pixel: the quotients' remainders dropped."""
        self.x.wait_settled(window)

        def centred():
            left, top, width, height = self.outer_rect(window)
            return (left, top) == (max(0, (self.screen[0] - width) // 2), max(0, (self.screen[1] - height) // 2))

        # A box that is resized once shown is centred again; give it the moment that takes.
        try:
            poll_until(centred, 10, 0.1, "the window to be centred")
        except AssertionError:
            pass  # the assertions below say by how much it missed
        left, top, width, height = self.outer_rect(window)
        self.assertGreater(height, self.x.geometry(window)["height"], "the window manager should have framed it")
        self.assertEqual((left, top), (max(0, (self.screen[0] - width) // 2), max(0, (self.screen[1] - height) // 2)))

    def assert_shown_whole(self, window):
        """The screen shows all that the window drew, not only its latest drawing."""
        def whole():
            return self.x.shown(window).differing(self.x.image(window)) == 0

        poll_until(whole, WINDOW_TIMEOUT, 0.2, "the screen to show the whole window")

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
        """The memo's whole text as a person copies it out: click in, select all, copy. An empty
        selection copies nothing, so a marker put on the clipboard first tells an empty memo from
        a slow copy."""
        self.x.click(window, centre(MEMO))
        with ClipboardOwner(self.x.display, EMPTY_MARKER):
            self.x.key(*self.select_all_keys, "ctrl+c")
            try:
                text = poll_until(lambda: self.clipboard() not in (None, EMPTY_MARKER) and self.clipboard(),
                                  3.0, 0.1, "the copy")
            except AssertionError:
                return ""
        return text.replace("\r\n", "\n")

    def as_copied(self, text):
        """text as a copy out of the memo gives it: Qt's copy makes each no-break space a plain
        space (the file keeps it)."""
        return text.replace("\xa0", " ")

    def clipboard(self):
        with xlib.Display(self.x.display) as display:
            return display.clipboard_text()

    def enter_edit_mode(self, window):
        self.x.click(window, centre(EDIT_BUTTON))
        poll_until(lambda: self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode")

    def select_memo_text(self, window):
        self.x.click(window, centre(MEMO))
        self.x.key(*self.select_all_keys)

    def replace_memo_text(self, window, text):
        """In edit mode: enters text over the memo's whole text, as a person does here: typed."""
        self.select_memo_text(window)
        if text:
            self.x.type(text)
        else:
            self.x.key("Delete")

    def paste_over_memo(self, window, text):
        """In edit mode: selects the memo's whole text and pastes text over it."""
        self.select_memo_text(window)
        if text:
            self.paste(text)
        else:
            self.x.key("Delete")

    def paste(self, text):
        """Pastes text at the caret, as a person who copied it elsewhere: Ctrl+V."""
        with ClipboardOwner(self.x.display, text):
            self.x.key("ctrl+v")
            # The program asks for the text while it handles the keys; give it the time.
            time.sleep(1.0)

    def save(self, window):
        self.x.click(window, centre(SAVE_BUTTON))
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")

    def click_check_box(self, window):
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))

    # --- the boxes ---

    def assert_box_says(self, program, box, texts):
        """The boxes shown so far said texts, in order; box, the last, is open. Only the open
        box can be read here: its text is texts' last."""
        self.assertEqual(self.x.message_box_text(box), texts[-1])

    def assert_boxes_seen(self, program, texts):
        """No box is open; where the boxes shown so far can be read back, they said texts."""
        self.assertEqual(self.x.windows(BOX_TITLE), [], "a box is open")

    def box_lines(self, program, box):
        """The open box's lines of text, blank ones left out."""
        return [line for line in self.x.message_box_text(box).splitlines() if line.strip()]

    def close_box(self, box, key="Return"):
        self.x.activate(box)
        self.x.key(key)
        self.assert_box_closes(box)

    def placement_frame(self, window):
        """(left, top, right, bottom): the frame the program counts when it centres the window;
        here the one the window manager gave it."""
        left, right, top, bottom = self.x.frame_extents(window)
        return left, top, right, bottom

    def failure_text(self, program):
        """What the program said, for a failure's message."""
        return program.stderr_text()
