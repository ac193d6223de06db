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
import unittest
from pathlib import Path

from winprogram import EXE, WineProgram, fresh_prefix  # sets the path to ../e2e first

from harness import BOX_TITLE, CHECK_BOX_INDICATOR, OK_BUTTON, E2ETestCase, centre  # noqa: F401 (for the tests)
from processes import WINDOW_TIMEOUT, poll_until
from xsession import XSession

CLIENT_SIZE = (632, 450)
# The frame around the client area of a window with a caption (left, top, right, bottom): a
# 3 px dialog frame and wine's 19 px caption at 96 dpi without a theme. The program centres its
# window by that outer size.
WINE_FRAME = (3, 22, 3, 3)
# Inside the 13-pixel box wine draws at the check box's left, centred in its 17-pixel height,
# clear of the frame's rounded corners.
CHECK_BOX_INSIDE = (CHECK_BOX_INDICATOR[0] + 2, CHECK_BOX_INDICATOR[1] + 3, 9, 9)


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

    system = "Windows"
    session_class = WineSession
    # The edit control knows no Ctrl+A.
    select_all_keys = ("ctrl+Home", "ctrl+shift+End")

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

    def on_screen(self, window, rect):
        """Where the settled window shows a rectangle of its layout, at the size the window has."""
        self.x.scale.setdefault(window, self.x.geometry(window)["width"] / CLIENT_SIZE[0])
        return self.x.scaled(window, rect)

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

    def assert_boxes_seen(self, program, texts):
        """No box is open, and the boxes shown so far said texts."""
        super().assert_boxes_seen(program, texts)
        self.assertEqual(program.box_texts(), texts)

    def box_lines(self, program, box):
        """The open box's lines, as the program gave them to the box: each ended by LF CR."""
        poll_until(lambda: program.box_texts(), WINDOW_TIMEOUT, 0.1, "the box's text")
        text = program.box_texts()[-1]
        self.assertNotIn("\r\n", text)
        return text.split("\n\r")

    def placement_frame(self, window):
        """The frame the program counts when it centres the window: its own, not metacity's."""
        return WINE_FRAME

    def failure_text(self, program):
        return program.wine_messages()

    def as_copied(self, text):
        """text as a copy out of the memo gives it: unchanged."""
        return text

    def replace_memo_text(self, window, text):
        """In edit mode: pastes text over the memo's whole text. xdotool's typing loses non-ASCII
        characters under wine, so here a person's text is pasted."""
        self.paste_over_memo(window, text)
