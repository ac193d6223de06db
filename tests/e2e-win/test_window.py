# SPDX-License-Identifier: MIT
"""The main window, the about box and every way the program ends, under wine."""

import re
import time
import unittest

from winharness import CLIENT_SIZE, OK_BUTTON, WinE2ETestCase, centre  # sets the path to ../e2e first

from stories.window import NOTE_BYTES, SETTING_BYTES, AboutBoxStories, ExitStories, MainWindowStories

# The hints wine gives the X window from the window's style (motif window manager hints).
MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x2, 0x8, 0x10
MWM_DECOR_BORDER, MWM_DECOR_RESIZEH, MWM_DECOR_TITLE, MWM_DECOR_MENU = 0x2, 0x4, 0x8, 0x10
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40


class MainWindowTest(MainWindowStories, WinE2ETestCase):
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


class AboutBoxTest(AboutBoxStories, WinE2ETestCase):
    pass


class ExitTest(ExitStories, WinE2ETestCase):
    def test_windows_ways_out_end_with_zero(self):
        cases = [
            # What another Windows program's close request is: WM_CLOSE.
            ("taskkill", lambda program: program.close_from_outside()),
            ("log-off", lambda program: program.end_session()),
        ]
        for name, end in cases:
            with self.case(way=name):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                asked = time.monotonic()
                end(program)
                self.assert_ends_at_once(program, asked)
                self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
