# SPDX-License-Identifier: MIT
"""The main window's size and place, the about box, and the ways out a person takes."""

import time

from harness import (ABOUT_BUTTON, BOX_TITLE, CHECK_BOX_INDICATOR, MAIN_TITLE, NOTE, OK_BUTTON, SETTING,
                     WINDOW_TIMEOUT, centre, poll_until)

# Two lines, no final line break, and bytes that are not UTF-8.
NOTE_BYTES = "Zítra v 8:00\r\nzavolat do kanceláře".encode("cp1250")
# Valid, but not as the program writes it: any rewrite shows.
SETTING_BYTES = b"0"
CLIENT_SIZE = (632, 450)
# Whether the screen shows an icon's absence: left of a box's text, above its buttons. Qt's text
# starts there, its edges coloured by subpixel smoothing; the Linux box's icon is read by its
# widget test instead.
ICON_PLACE_READABLE = {"Linux": False, "Windows": True}
# How soon a way out ends the program: a moment, and wine ends its own processes too.
ENDS_WITHIN = {"Linux": 3.0, "Windows": 20.0}


WAYS_OUT = [
    # name, what the person or the system does (to the test, the run and its main window)
    ("' OK' clicked", lambda test, program, window: test.x.click(window, centre(OK_BUTTON))),
    ("' OK' by keyboard", lambda test, program, window: test.x.key("Tab", "Return")),
    # What a task bar's Close sends; metacity passes it on as WM_DELETE_WINDOW even though the
    # window offers no close action.
    ("task bar close (_NET_CLOSE_WINDOW)", lambda test, program, window: test.x.request_close(window)),
    ("WM_DELETE_WINDOW", lambda test, program, window: test.x.send_delete_window(window)),
]


def is_coloured(rgb):
    return max(rgb) - min(rgb) > 40


class MainWindowStories:
    # Odd sizes: the quotients of the placement leave remainders to drop.
    screen = (1279, 1023)

    def setUp(self):
        super().setUp()
        self.program, self.window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)

    def test_caption_and_no_box(self):
        self.assertEqual(self.x.windows(MAIN_TITLE), [self.window])
        self.assertEqual(self.x.windows(BOX_TITLE), [])

    def test_client_area_has_the_fixed_size(self):
        geometry = self.x.geometry(self.window)
        self.assertEqual((geometry["width"], geometry["height"]), CLIENT_SIZE)

    def test_centred_by_its_framed_size(self):
        """Centred on the screen by the outer size, the frame the program counts included, to the
        device pixel: the quotients' remainders dropped."""
        left, top, right, bottom = self.placement_frame(self.window)
        self.assertGreater(top + bottom, 0, "the window should be framed")

        def place():
            geometry = self.x.geometry(self.window)
            outer = (geometry["width"] + left + right, geometry["height"] + top + bottom)
            return ((geometry["x"], geometry["y"]),
                    (max(0, (self.screen[0] - outer[0]) // 2) + left, max(0, (self.screen[1] - outer[1]) // 2) + top))

        try:
            poll_until(lambda: place()[0] == place()[1], 10, 0.1, "the window to be centred")
        except AssertionError:
            pass  # the assertion below says by how much it missed
        shown, expected = place()
        self.assertEqual(shown, expected, "the client area's place on the screen")

    def test_size_is_fixed_for_the_window_manager(self):
        hints = self.x.prop(self.window, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 632 by 450", hints)
        self.assertIn("maximum size: 632 by 450", hints)


class AboutBoxStories:
    def open_about(self, program, window):
        self.x.click(window, centre(ABOUT_BUTTON))
        return self.wait_box(program)

    def test_text_caption_and_no_icon(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        before = self.snapshot()
        box = self.open_about(program, window)
        self.assertEqual(self.x.windows(BOX_TITLE), [box])
        lines = self.box_lines(program, box)
        self.assertEqual(len(lines), 5, lines)
        self.assertEqual(lines[0], "*** KAVORIN LUMEX  verze 0.6 ***")
        self.assertTrue(lines[3].startswith("URL: "), lines[3])
        self.assertTrue(lines[4].startswith("E-mail: "), lines[4])
        # No icon: nothing coloured where a box puts its icon (a themed button below may have a
        # coloured frame).
        if ICON_PLACE_READABLE[self.system]:
            poll_until(lambda: self.x.image(box).count((0, 0, 40, 40), lambda rgb: rgb != (0, 0, 0)) > 0,
                       WINDOW_TIMEOUT, 0.1, "the box to be drawn")
            image = self.x.image(box)
            self.assertEqual(image.count((0, 0, min(60, image.width), min(60, image.height - 40)), is_coloured), 0,
                             "an icon in the about box")
        self.close_box(box, "Escape")
        self.assertIsNone(program.poll())
        self.assertEqual(self.snapshot(), before)

    def test_enter_and_escape_close_only_the_box(self):
        for key in ("Return", "Escape"):
            with self.case(key=key):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                box = self.open_about(program, window)
                self.close_box(box, key)
                self.assertIsNone(program.poll())
                self.assertEqual(self.x.windows(MAIN_TITLE), [window])
                self.assertEqual(self.snapshot(), before)
                # The window takes input again.
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)

    def test_main_window_ignores_clicks_while_it_is_open(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        box = self.open_about(program, window)
        self.x.wait_settled(box)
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
        self.close_box(box)
        self.assertIsNone(program.poll())
        self.assertFalse(self.ticked(window))


class ExitStories:
    """Every way out a person takes on either system: exit code 0 at once, files untouched."""

    def assert_ends_at_once(self, program, since):
        self.assertEqual(program.wait(ENDS_WITHIN[self.system] + 10), 0, self.failure_text(program))
        self.assertLess(program.ended - since, ENDS_WITHIN[self.system], "the program should end at once")

    def test_ways_out_end_with_zero(self):
        for name, end in WAYS_OUT:
            with self.case(way=name):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                asked = time.monotonic()
                end(self, program, window)
                self.assert_ends_at_once(program, asked)
                self.assertEqual(self.snapshot(), before)

    def start_an_edit(self, text):
        """A run in edit mode with text entered and not saved; the files as they were."""
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        before = self.snapshot()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, text)
        return program, window, before

    def test_keyboard_cannot_reach_the_covered_buttons_in_edit_mode(self):
        program, window, before = self.start_an_edit("nic neztratit")
        # " OK", " Změnit text" and "Informace o programu" lie under "Uložit text" and "Storno":
        # Tab from the memo passes over all three to "Uložit text", and Return saves the typed
        # text, instead of ending the program without it or opening a box from an unseen button.
        self.x.key("Tab", "Return")
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="normal mode")
        self.assertIsNone(program.poll(), "the program ended")
        self.assertEqual(self.read(NOTE), b"nic neztratit")
        self.assertEqual(self.read(SETTING), before[SETTING])

    def test_closing_in_edit_mode_drops_the_edit(self):
        # " OK" lies under "Uložit text" in edit mode, out of the mouse's and the tab order's
        # reach; the way out with a changed text is the task bar's Close (or the tick).
        program, window, before = self.start_an_edit("nic neuložit")
        self.assertEqual(self.memo_text(window), "nic neuložit")
        asked = time.monotonic()
        self.x.request_close(window)
        self.assert_ends_at_once(program, asked)
        self.assertEqual(self.snapshot(), before)
