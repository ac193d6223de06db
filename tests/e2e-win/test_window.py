# SPDX-License-Identifier: MIT
"""The main window, the about box and every way the program ends, under wine."""

import re
import unittest

from winharness import (ABOUT_BUTTON, BOX_TITLE, CHECK_BOX_INDICATOR, CLIENT_SIZE, MAIN_TITLE, MEMO, NOTE,
                        OK_BUTTON, SETTING, WINDOW_TIMEOUT, WinE2ETestCase, centre, poll_until)

NOTE_BYTES = "Zítra v 8:00\r\nzavolat do kanceláře".encode("cp1250")
# Valid, but not as the program writes it: any rewrite shows.
SETTING_BYTES = b"0"

# The frame around the client area of a window with a caption (left, top, right, bottom): a
# 3 px dialog frame and wine's 19 px caption at 96 dpi without a theme. The window's place on
# the screen is computed from its outer size.
WINE_FRAME = (3, 22, 3, 3)

# The hints wine gives the X window from the window's style (motif window manager hints).
MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x2, 0x8, 0x10
MWM_DECOR_BORDER, MWM_DECOR_RESIZEH, MWM_DECOR_TITLE, MWM_DECOR_MENU = 0x2, 0x4, 0x8, 0x10
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40


def is_coloured(rgb):
    return max(rgb) - min(rgb) > 40


class MainWindowTest(WinE2ETestCase):
    # Odd sizes: the quotients of the placement leave remainders to drop.
    screen = (1279, 1023)

    def setUp(self):
        super().setUp()
        self.program, self.window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)

    def test_caption_size_and_place(self):
        self.assertEqual(self.x.windows(MAIN_TITLE), [self.window])
        geometry = self.x.geometry(self.window)
        self.assertEqual((geometry["width"], geometry["height"]), CLIENT_SIZE)
        left, top, right, bottom = WINE_FRAME
        outer = (CLIENT_SIZE[0] + left + right, CLIENT_SIZE[1] + top + bottom)
        expected = (max(0, (self.screen[0] - outer[0]) // 2) + left, max(0, (self.screen[1] - outer[1]) // 2) + top)
        self.assertEqual((geometry["x"], geometry["y"]), expected, "the client area's place on the screen")
        self.assertEqual(self.x.windows(BOX_TITLE), [])

    def test_title_bar_offers_only_moving(self):
        match = re.search(r"=\s*(0x[0-9a-f]+),\s*(0x[0-9a-f]+),\s*(0x[0-9a-f]+)",
                          self.x.prop(self.window, "_MOTIF_WM_HINTS"))
        self.assertIsNotNone(match, self.x.prop(self.window, "_MOTIF_WM_HINTS"))
        _, functions, decorations = (int(v, 16) for v in match.groups())
        # Close is left out of the check: wine offers it for every window (see winharness.py).
        for name, bit in (("resize", MWM_FUNC_RESIZE), ("minimise", MWM_FUNC_MINIMIZE),
                          ("maximise", MWM_FUNC_MAXIMIZE)):
            with self.subTest(function=name):
                self.assertFalse(functions & bit)
        self.assertEqual(decorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE,
                         "a title and a thin border; no system menu, no buttons, no resize handles")
        hints = self.x.prop(self.window, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 632 by 450", hints)
        self.assertIn("maximum size: 632 by 450", hints)

    def test_about_box(self):
        before = self.snapshot()
        self.x.click(self.window, centre(ABOUT_BUTTON))
        box = self.wait_box(self.program)
        self.assertEqual(self.x.windows(BOX_TITLE), [box])
        poll_until(lambda: self.program.box_texts(), WINDOW_TIMEOUT, 0.1, "the box's text")
        (text,) = self.program.box_texts()
        lines = text.split("\n\r")
        self.assertEqual(len(lines), 5, text)
        self.assertEqual(lines[0], "*** KAVORIN LUMEX  verze 0.6 ***")
        self.assertTrue(lines[3].startswith("URL: "), lines[3])
        self.assertTrue(lines[4].startswith("E-mail: "), lines[4])
        self.assertNotIn("\r\n", text)
        # No icon: nothing coloured where a box puts its icon, left of the text (the themed OK
        # button below has a coloured frame).
        poll_until(lambda: self.x.image(box).count((0, 0, 40, 40), lambda rgb: rgb != (0, 0, 0)) > 0,
                   WINDOW_TIMEOUT, 0.1, "the box to be drawn")
        image = self.x.image(box)
        self.assertEqual(image.count((0, 0, min(60, image.width), min(60, image.height - 40)), is_coloured), 0,
                         "an icon in the about box")
        self.x.activate(box)
        self.x.key("Escape")
        self.assert_box_closes(box)
        self.assertIsNone(self.program.poll())
        self.assertEqual(self.snapshot(), before)


def mul_div(value, numerator, denominator):
    """Windows' MulDiv: the product's quotient rounded half away from zero."""
    return (value * numerator + denominator // 2) // denominator


class DenseScreenTest(WinE2ETestCase):
    """At 120 dpi the window font becomes 14 px, and the layout grows by the height of its "0"
    over 13: the client area by that same ratio, both ways."""

    dpi = 120

    def test_client_area_grows_by_one_ratio(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        geometry = self.x.geometry(window)
        size = (geometry["width"], geometry["height"])
        ratios = {height: (mul_div(CLIENT_SIZE[0], height, 13), mul_div(CLIENT_SIZE[1], height, 13))
                  for height in range(14, 20)}
        self.assertIn(size, ratios.values(), f"not 632 x 450 times one height of \"0\" over 13: {ratios}")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0)


class AboutBoxTest(WinE2ETestCase):
    def open_about(self, program, window):
        self.x.click(window, centre(ABOUT_BUTTON))
        return self.wait_box(program)

    def test_enter_and_escape_close_only_the_box(self):
        for key in ("Return", "Escape"):
            with self.case(key=key):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                box = self.open_about(program, window)
                self.x.activate(box)
                self.x.key(key)
                self.assert_box_closes(box)
                self.assertIsNone(program.poll())
                self.assertEqual(self.x.windows(MAIN_TITLE), [window])
                self.assertEqual(self.snapshot(), before)
                # The window takes input again.
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)

    def test_main_window_ignores_clicks_while_it_is_open(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        box = self.open_about(program, window)
        # Points of " OK" and the check box that the box does not cover.
        main, about = self.x.geometry(window), self.x.geometry(box)
        left, top, width, height = OK_BUTTON
        points = [(x, y) for x in (left + 5, left + width - 5) for y in (top + 5, top + height - 5)]
        free = [(x, y) for x, y in points
                if not (about["x"] - 10 <= main["x"] + x <= about["x"] + about["width"] + 10
                        and about["y"] - 40 <= main["y"] + y <= about["y"] + about["height"] + 10)]
        self.assertTrue(free, "the about box covers all of ' OK'")
        self.x.click(window, free[0])
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))
        self.assertIsNone(program.poll())
        self.assertEqual(self.read(SETTING), SETTING_BYTES)
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)
        self.assertIsNone(program.poll())
        self.assertFalse(self.ticked(window))


class ExitTest(WinE2ETestCase):
    """Every way the program ends by a person's or the system's doing: exit code 0, files untouched."""

    def test_ways_out_end_with_zero(self):
        cases = {
            "' OK' clicked": lambda program, window: self.x.click(window, centre(OK_BUTTON)),
            "' OK' by keyboard": lambda program, window: self.x.key("Tab", "Return"),
            # What metacity sends for a task bar's Close: WM_DELETE_WINDOW, which wine turns into
            # the window's close command.
            "task bar close": lambda program, window: self.x.request_close(window),
            # What another Windows program's close request is: WM_CLOSE.
            "taskkill": lambda program, window: program.close_from_outside(),
            "log-off": lambda program, window: program.end_session(),
        }
        for name, end in cases.items():
            with self.case(way=name):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                end(program, window)
                self.assertEqual(program.wait(20), 0, program.wine_messages())
                self.assertEqual(self.snapshot(), before)

    def test_closing_in_edit_mode_drops_the_edit(self):
        # " OK" lies under "Uložit text" in edit mode, out of the mouse's and the tab order's
        # reach; the way out with a changed text is the task bar's Close (or the tick).
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        before = self.snapshot()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "nic neuložit")
        self.assertEqual(self.memo_text(window), "nic neuložit")
        self.x.request_close(window)
        self.assertEqual(program.wait(20), 0)
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
