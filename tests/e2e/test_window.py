# SPDX-License-Identifier: MIT
"""The main window as the window manager sees it, and a start without any display."""

import os
import subprocess
import tempfile
import unittest

from harness import ABOUT_BUTTON, BINARY, MAIN_TITLE, MEMO, NOTE, SETTING, E2ETestCase, centre
from stories.window import CLIENT_SIZE, MainWindowStories


class MainWindowTest(MainWindowStories, E2ETestCase):
    def setUp(self):
        super().setUp()
        # Under metacity's compositor some starts showed the window's face black until it was
        # drawn again: every start of this class looks.
        self.assert_shown_whole(self.window)

    def test_class(self):
        self.assertIn('"kavorinlumex", "KavorinLumex"', self.x.prop(self.window, "WM_CLASS"))

    def test_only_moving_is_offered_by_the_title_bar(self):
        actions = self.x.atoms(self.window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MOVE", actions)
        for forbidden in ("_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                          "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"):
            with self.subTest(action=forbidden):
                self.assertNotIn(forbidden, actions)


class MessageBoxPlacementTest(E2ETestCase):
    """Message boxes are centred on the screen by their framed size, not over the main window."""

    def test_error_box_before_the_main_window(self):
        self.files(note=None)
        program = self.launch()
        box = self.wait_box(program)
        self.assert_centred(box)
        self.assert_shown_whole(box)
        self.x.activate(box)
        self.x.key("Return")
        self.main_window(program)

    def test_about_box(self):
        program, window = self.start()
        self.x.click(window, centre(ABOUT_BUTTON))
        box = self.wait_box(program)
        self.assert_centred(box)
        self.assert_shown_whole(box)
        # A dialog of the main window, not of the application at large (Wayland knows no other).
        self.assertIn(f"window id # {window:#x}", self.x.prop(box, "WM_TRANSIENT_FOR"))
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)


class DenseScreenPlacementTest(E2ETestCase):
    """At 120 dpi Qt scales the window by 1.25, and neither its frame nor the screen is a multiple
    of that: the window and the boxes are centred in the screen's own pixels all the same."""

    dpi = xft_dpi = 120
    scale = 1.25

    def test_main_window_and_about_box(self):
        program, window = self.start()
        self.assertEqual(self.x.geometry(window)["width"], round(CLIENT_SIZE[0] * self.scale), "Qt should scale the window")
        self.assert_centred(window)
        self.x.click(window, tuple(round(c * self.scale) for c in centre(ABOUT_BUTTON)))
        box = self.wait_box(program)
        self.assert_centred(box)
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)


class DoubleDensityPlacementTest(DenseScreenPlacementTest):
    screen = (2560, 2048)
    dpi = xft_dpi = 192
    scale = 2


class SmallScreenTest(E2ETestCase):
    """A screen smaller than the window: it starts at the top left corner, not off screen."""

    screen = (600, 400)

    def test_outer_top_left_is_the_screen_corner(self):
        program, window = self.start()
        geometry = self.x.geometry(window)
        left, _, top, _ = self.x.frame_extents(window)
        self.assertEqual((geometry["x"] - left, geometry["y"] - top), (0, 0))
        self.assertEqual((geometry["width"], geometry["height"]), CLIENT_SIZE)


class CommandLineTest(E2ETestCase):
    """The program reads no command line, so Qt's own options change nothing either."""

    def test_qt_options_change_nothing(self):
        # A button under the pointer would look different. The pointer stays off the windows, and
        # the keyboard ends each run: pointer moves while a window goes can crash metacity.
        self.x.park_pointer()
        program, window = self.start()
        plain = self.x.image(window)
        self.x.key("Tab", "Return")
        self.assertEqual(program.wait(10), 0)
        for options in (["-qwindowtitle", "X"], ["-reverse"], ["-style", "windows"]):
            with self.case(options=" ".join(options)):
                self.files()
                program = self.launch(*options)
                window = self.main_window(program)  # found by its own caption
                self.assertIn(f'"{MAIN_TITLE}"', self.x.prop(window, "_NET_WM_NAME"))
                self.assertIn(f'"{MAIN_TITLE}"', self.x.prop(window, "WM_NAME"))
                # The same window, pixel for pixel; the memo is left out for its blinking caret.
                self.assertEqual(self.x.image(window).differing(plain, outside=MEMO), 0)
                self.x.key("Tab", "Return")
                self.assertEqual(program.wait(10), 0)


class NoDisplayTest(unittest.TestCase):
    def test_reports_and_exits_with_one(self):
        with tempfile.TemporaryDirectory() as scratch:
            for name, data in ((NOTE, b"Ahoj\r\n"), (SETTING, b"1\r\n")):
                with open(os.path.join(scratch, name), "wb") as f:
                    f.write(data)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("QT_")}
            result = subprocess.run([BINARY], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=60)
            stderr = result.stderr.decode(errors="replace")
            self.assertEqual(result.returncode, 1, stderr)
            lines = stderr.splitlines()
            self.assertIn("Application Error", lines)
            # The reason follows the heading.
            self.assertTrue(any(line.strip() for line in lines[lines.index("Application Error") + 1:]), stderr)
            self.assertEqual(sorted(os.listdir(scratch)), sorted([NOTE, SETTING]))
            with open(os.path.join(scratch, SETTING), "rb") as f:
                self.assertEqual(f.read(), b"1\r\n")


if __name__ == "__main__":
    unittest.main()
