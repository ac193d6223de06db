# SPDX-License-Identifier: MIT
"""Starts on broken files: one error box before the main window, then a usable program; and
starts on good files, with no box."""

from harness import BOX_TITLE, MAIN_TITLE, NOTE, OK_BUTTON, SETTING, centre

START_ERRORS = [
    # name, note, setting (None: no such file), the error box's text
    ("no setting file", b"Ahoj\r\n", None, "File not found."),
    ("letter as setting", b"Ahoj\r\n", b"x", "Invalid numeric input."),
    ("fraction as setting", b"Ahoj\r\n", b"1.0\r\n", "Invalid numeric input."),
    ("one past the largest number", b"Ahoj\r\n", b"2147483648\r\n", "Invalid numeric input."),
    ("no note", None, b"0\r\n", "Cannot open file kavor_l.dat."),
    # The note failed: the setting is not read, so its fault brings no second box.
    ("no note and a bad setting", None, b"x", "Cannot open file kavor_l.dat."),
]

# Settings that leave the auto-close unarmed without a word of complaint.
GOOD_SETTINGS = [b"0\r\n", b"0", b"0\n", b"", b"  \r\n\r\n", b"$80000000", b"\x1a1\r\n"]


class StartStories:
    def test_one_error_box_before_the_main_window(self):
        for name, note, setting, message in START_ERRORS:
            with self.case(case=name):
                self.files(note=note, setting=setting)
                before = self.snapshot()
                program = self.launch()
                box = self.wait_box(program)
                self.assertEqual(self.x.windows(MAIN_TITLE), [], "the main window showed before the error box")
                self.assert_box_says(program, box, [message])
                self.close_box(box)
                window = self.main_window(program)
                self.assert_boxes_seen(program, [message])
                self.assertFalse(self.ticked(window))
                self.assertEqual(self.snapshot(), before)
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.snapshot(), before)

    def test_good_files_bring_no_box(self):
        for setting in GOOD_SETTINGS:
            with self.case(setting=setting):
                program, window = self.start(note=b"Ahoj", setting=setting)
                self.assertEqual(self.x.windows(BOX_TITLE), [])
                self.assertFalse(self.ticked(window))
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assert_boxes_seen(program, [])
                self.assertEqual(self.snapshot(), {NOTE: b"Ahoj", SETTING: setting})
