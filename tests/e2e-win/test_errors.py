# SPDX-License-Identifier: MIT
"""Broken files: each error box, before the main window when the start fails, under wine."""

import os
import unittest

from winharness import BOX_TITLE, MAIN_TITLE, NOTE, OK_BUTTON, SETTING, WINDOW_TIMEOUT, WinE2ETestCase, centre, poll_until

CASES = [
    # name, note, setting (None: no such file), the error box's text
    ("no setting file", b"Ahoj\r\n", None, "File not found."),
    ("letter as setting", b"Ahoj\r\n", b"x", "Invalid numeric input."),
    ("fraction as setting", b"Ahoj\r\n", b"1.0\r\n", "Invalid numeric input."),
    ("one past the largest number", b"Ahoj\r\n", b"2147483648\r\n", "Invalid numeric input."),
    ("no note", None, b"0\r\n", "Cannot open file kavor_l.dat."),
    # The note failed: the setting is not read, so its fault brings no second box.
    ("no note and a bad setting", None, b"x", "Cannot open file kavor_l.dat."),
]


class StartErrorTest(WinE2ETestCase):
    def test_one_error_box_before_the_main_window(self):
        for name, note, setting, message in CASES:
            with self.case(case=name):
                self.files(note=note, setting=setting)
                before = self.snapshot()
                program = self.launch()
                box = self.wait_box(program)
                self.assertEqual(self.x.windows(MAIN_TITLE), [], "the main window showed before the error box")
                self.assert_box_says(program, box, [message])
                self.close_box(box)
                window = self.main_window(program)
                self.assertEqual(self.x.windows(BOX_TITLE), [], "a second error box")
                self.assertEqual(program.box_texts(), [message])
                self.assertFalse(self.ticked(window))
                self.assertEqual(self.snapshot(), before)
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.snapshot(), before)

    def test_good_files_bring_no_box(self):
        for setting in (b"0\r\n", b"", b"  \r\n\r\n", b"$80000000", b"\x1a1\r\n"):
            with self.case(setting=setting):
                program, window = self.start(note=b"Ahoj", setting=setting)
                self.assertEqual(self.x.windows(BOX_TITLE), [])
                self.assertFalse(self.ticked(window))
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(program.box_texts(), [])
                self.assertEqual(self.snapshot(), {NOTE: b"Ahoj", SETTING: setting})


class CheckBoxTest(WinE2ETestCase):
    def test_each_click_writes_the_setting_at_once(self):
        program, window = self.start(note=b"x", setting=b"0\r\n")
        self.assertFalse(self.ticked(window))
        for expected in (b"1\r\n", b"0\r\n", b"1\r\n"):
            self.click_check_box(window)
            poll_until(lambda: self.read(SETTING) == expected, 5, message=f"{expected!r} in the setting")
            self.assertEqual(self.ticked(window), expected == b"1\r\n")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(self.snapshot(), {NOTE: b"x", SETTING: b"1\r\n"})

    def test_clicking_creates_a_missing_setting_file(self):
        self.files(note=b"x", setting=None)
        program = self.launch()
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["File not found."])
        self.close_box(box)
        window = self.main_window(program)
        self.assertEqual(self.snapshot(), {NOTE: b"x"})
        self.click_check_box(window)
        poll_until(lambda: self.snapshot().get(SETTING) == b"1\r\n", 5, message="the setting file")

    def test_read_only_setting_refuses_the_tick(self):
        # Root may write over a read-only file under wine: the program's own check must refuse.
        program, window = self.start(note=b"x", setting=b"0\r\n")
        os.chmod(os.path.join(self.dir, SETTING), 0o444)
        before = self.snapshot()
        self.click_check_box(window)
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["File access denied."])
        self.close_box(box)
        # The box keeps its new state; the file stays as it was.
        self.assertTrue(self.ticked(window))
        self.assertEqual(self.snapshot(), before)
        self.assertIsNone(program.poll())
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(WINDOW_TIMEOUT), 0)
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
