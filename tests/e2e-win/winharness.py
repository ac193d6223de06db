# SPDX-License-Identifier: MIT
"""The base of the Windows end-to-end tests: the .exe under wine on its own Xvfb, driven with
xdotool as a person would, in a scratch directory and a wine prefix of its own per run.

Metacity manages the screen, as for the Linux suite. Without a window manager wine waits 2 s
for every top-level window that closes (each message box, each exit); wine's virtual desktop
avoids that but draws every window inside one X window, which xdotool cannot find by caption.
Metacity does add a close button that a window without a system menu would not have (wine
always offers the close function), so the frame is judged by the hints wine derives from the
window's style, not by the buttons metacity draws."""

import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from winprogram import EXE, WineProgram, fresh_prefix  # sets the path to ../e2e first

import xlib
from clipboard import ClipboardOwner
from harness import (ABOUT_BUTTON, BOX_TITLE, CANCEL_BUTTON, CHECK_BOX_INDICATOR, EDIT_BUTTON, MAIN_TITLE,  # noqa: F401
                     MEMO, NOTE, OK_BUTTON, SAVE_BUTTON, SETTING, E2ETestCase, centre)
from processes import WINDOW_TIMEOUT, poll_until  # noqa: F401
from screen import is_dark  # noqa: F401
from xsession import XSession

CLIENT_SIZE = (632, 450)
# Inside the 13-pixel box wine draws at the check box's left, centred in its 17-pixel height,
# clear of the frame's rounded corners.
CHECK_BOX_INSIDE = (CHECK_BOX_INDICATOR[0] + 2, CHECK_BOX_INDICATOR[1] + 3, 9, 9)
EMPTY_MARKER = "kavorin-e2ewin: nothing copied"


def cp1250_text(data):
    """The text a note's bytes stand for: Windows-1250, its five unassigned bytes kept as the
    control characters of the same number, as Windows maps them."""
    return "".join(bytes([b]).decode("cp1250", errors="ignore") or chr(b) for b in data)


def is_marked(rgb):
    return min(rgb) < 128


def is_reddish(rgb):
    r, g, b = rgb
    return r > 150 and g < 100 and b < 100


class WineSession(XSession):
    """The Linux suite's X session, clicking the main window where its layout is at the size the
    window has: a window that is not 632 x 450 fails the test of its size, not every click."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.scale = {}  # window -> its size over the designed size

    def windows(self, title, visible=True):
        """The windows titled title; visible ones only, unless visible is false. The program's
        application window carries the title of the boxes and is mapped too, but with no area
        a person could see."""
        found = super().windows(title, visible)
        if not visible:
            return found
        return [w for w in found if min(self.geometry(w)["width"], self.geometry(w)["height"]) > 2]

    def click(self, window, point):
        scale = self.scale.get(window, 1)
        super().click(window, (round(point[0] * scale), round(point[1] * scale)))

    def scaled(self, window, rect):
        scale = self.scale.get(window, 1)
        return tuple(round(c * scale) for c in rect)


class WinE2ETestCase(E2ETestCase):
    """One X session per test class; a scratch directory and a wine prefix per program run."""

    session_class = WineSession

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(EXE):
            raise unittest.SkipTest(f"no program at {EXE}; set KAVORIN_WINDOWS_EXE")
        cls.x = cls.session_class(*cls.screen, dpi=cls.dpi, xft_dpi=cls.xft_dpi)
        cls.addClassCleanup(cls.x.stop)
        cls.x.start()

    def launch(self, *args, rlimits=None):
        # A prefix per run, a second start in the same directory too.
        home = Path(tempfile.mkdtemp(prefix=Path(self.dir).name + "-wine-", dir=Path(self.dir).parent))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        prefix = fresh_prefix(home / "prefix", self.dpi)
        program = WineProgram(self.x, self.dir, args, rlimits, prefix=prefix)
        self.addCleanup(program.stop)
        self._programs.append(program)
        return program.start()

    def main_window(self, program):
        """The main window once it is mapped and drawn."""
        window = self.x.wait_window(MAIN_TITLE, program=program)
        if program.appeared is None:
            program.appeared = time.monotonic()
        self.x.wait_settled(window)
        self.x.scale[window] = self.x.geometry(window)["width"] / CLIENT_SIZE[0]
        heading = self.x.scaled(window, (240, 6, 170, 40))
        poll_until(lambda: self.x.image(window).count(heading, lambda rgb: rgb == (0, 0, 255)) > 50,
                   WINDOW_TIMEOUT, 0.1, "the window to be drawn")
        return window

    def ticked(self, window):
        """Whether the check box shows its mark: wine's is a thin smoothed stroke, black, or blue
        under the mouse, some eight strong pixels inside a white box with a rounded frame. The
        focus rectangle round the caption lies beside the box, out of the count."""
        return self.x.image(window).count(self.x.scaled(window, CHECK_BOX_INSIDE), is_marked) > 4

    def banner_shown(self, window):
        """Whether the black bar of "  Úprava textu aktivní  " shows: mostly black where it stands."""
        left, top, width, height = self.x.scaled(window, (64, 16, 153, 16))
        return self.x.image(window).count((left, top, width, height), lambda rgb: rgb == (0, 0, 0)) > width * height // 2

    def assert_box_says(self, program, box, texts):
        """The boxes shown so far said texts, in order; box, the last, is captioned as the
        program's title and carries the stop icon."""
        poll_until(lambda: len(program.box_texts()) >= len(texts), WINDOW_TIMEOUT, 0.1, "the box's text")
        self.assertEqual(program.box_texts(), texts)
        self.assertIn(box, self.x.windows(BOX_TITLE))
        poll_until(lambda: self.x.image(box).count((0, 0, 80, 80), is_reddish) > 30, WINDOW_TIMEOUT, 0.1,
                   "the stop icon")

    def close_box(self, box, key="Return"):
        self.x.activate(box)
        self.x.key(key)
        self.assert_box_closes(box)

    def paste(self, text):
        """Pastes text at the caret, as a person who copied it elsewhere: Ctrl+V."""
        with ClipboardOwner(self.x.display, text):
            self.x.key("ctrl+v")
            # The program asks for the text while it handles the keys; give it the time.
            time.sleep(1.0)

    def memo_text(self, window):
        """The memo's whole text as a person copies it out: click in, select all, copy. The
        edit control knows no Ctrl+A: Ctrl+Home, then Ctrl+Shift+End. An empty selection copies
        nothing, so a marker put on the clipboard first tells an empty memo from a slow copy."""
        self.x.click(window, centre(MEMO))
        with ClipboardOwner(self.x.display, EMPTY_MARKER):
            self.x.key("ctrl+Home", "ctrl+shift+End", "ctrl+c")
            try:
                text = poll_until(lambda: self.clipboard() not in (None, EMPTY_MARKER) and self.clipboard(),
                                  3.0, 0.1, "the copy")
            except AssertionError:
                return ""
        return text.replace("\r\n", "\n")

    def clipboard(self):
        with xlib.Display(self.x.display) as display:
            return display.clipboard_text()

    def replace_memo_text(self, window, text):
        """In edit mode: selects the whole memo and pastes text over it."""
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+Home", "ctrl+shift+End")
        if text:
            self.paste(text)
        else:
            self.x.key("Delete")

    def save(self, window):
        self.x.click(window, centre(SAVE_BUTTON))
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")

    def click_check_box(self, window):
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))
