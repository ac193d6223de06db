# SPDX-License-Identifier: MIT
"""The ten-second auto-close armed by the setting file, under wine. Each run lasts about ten
seconds."""

import os
import time
import unittest

from winharness import ABOUT_BUTTON, NOTE, OK_BUTTON, SETTING, WinE2ETestCase, centre, poll_until

NOTE_BYTES = "Porada ve 14:00\r\nvzít klíče".encode("cp1250")

# The timer starts right after the start has rewritten the setting file, and the tick rewrites
# it before the program ends: the file's two modification times bracket the ten seconds, on the
# program's own clock, to the file system's stamp resolution.
TEN_SECONDS = 10.0
STAMP_RESOLUTION = 0.01
# The window appears after the timer has started; seeing it and seeing the exit take a moment,
# more on a loaded machine.
LATEST_AFTER_WINDOW = 14.0


class AutoCloseTest(WinE2ETestCase):
    def start_armed(self, setting=b"1\r\n"):
        program, window = self.start(note=NOTE_BYTES, setting=setting)
        self.assertTrue(self.ticked(window))
        self.armed_at = self.modified(SETTING)
        return program, window

    def modified(self, name):
        return os.stat(os.path.join(self.dir, name)).st_mtime_ns / 1e9

    def assert_closes_at_the_tick(self, program):
        self.assertEqual(program.wait(LATEST_AFTER_WINDOW + 10), 0, program.wine_messages())
        self.assertGreaterEqual(self.modified(SETTING) - self.armed_at, TEN_SECONDS - STAMP_RESOLUTION,
                                "the tick came before ten seconds")
        self.assertLessEqual(program.ended - program.appeared, LATEST_AFTER_WINDOW)

    def test_armed_start_closes_after_ten_seconds(self):
        # "+01" after blank lines, with more on its line: armed, and rewritten in the program's form.
        program, window = self.start_armed(setting=b"\r\n\r\n+01 a dost\r\n")
        self.assertEqual(self.read(SETTING), b"1\r\n")
        # The tick writes the box's state again, whatever became of the file meanwhile.
        os.remove(os.path.join(self.dir, SETTING))
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})
        self.assertEqual(program.box_texts(), [])

    def test_closes_with_the_about_box_open(self):
        program, window = self.start_armed()
        self.x.click(window, centre(ABOUT_BUTTON))
        self.wait_box(program)
        self.assertIsNone(program.poll())
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_closes_in_edit_mode_dropping_the_edit(self):
        program, window = self.start_armed()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "neuloženo")
        self.assertEqual(self.memo_text(window), "neuloženo")
        self.assertIsNone(program.poll())
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_unticking_disarms_the_next_start_only(self):
        program, window = self.start_armed()
        self.click_check_box(window)
        poll_until(lambda: self.read(SETTING) == b"0\r\n", 5, message="b'0\\r\\n' in the setting")
        self.assertIsNone(program.poll(), "unticking must not end the program")
        # This run still ends at its tick.
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"0\r\n"})

        second = self.launch()
        window = self.main_window(second)
        self.assertFalse(self.ticked(window))
        time.sleep(max(0.0, second.appeared + LATEST_AFTER_WINDOW - time.monotonic()))
        self.assertIsNone(second.poll(), "the second start closed by itself")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(second.wait(10), 0)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"0\r\n"})


class StaysOpenTest(WinE2ETestCase):
    """Starts that arm nothing: each waits out the ten seconds and more."""

    def test_unarmed_starts_stay_open(self):
        cases = [
            # name, note, setting, the boxes at start
            # The setting is never read when the note fails.
            ("no note", None, b"1\r\n", ["Cannot open file kavor_l.dat."]),
            ("read-only setting holding 1", NOTE_BYTES, b"1\r\n", ["File access denied."]),
            ("2 does not arm", NOTE_BYTES, b"2\r\n", []),
            # Only the first 32 characters of a word count: 32 zeros.
            ("33-character word", NOTE_BYTES, b"0" * 32 + b"1\r\n", []),
        ]
        for name, note, setting, boxes in cases:
            with self.case(case=name):
                self.files(note=note, setting=setting)
                if name.startswith("read-only"):
                    os.chmod(os.path.join(self.dir, SETTING), 0o444)
                before = self.snapshot()
                program = self.launch()
                if boxes:
                    box = self.wait_box(program)
                    self.assert_box_says(program, box, boxes)
                    self.close_box(box)
                window = self.main_window(program)
                # A setting that could not be rewritten leaves the box ticked but nothing armed.
                self.assertEqual(self.ticked(window), name.startswith("read-only"))
                time.sleep(max(0.0, program.appeared + LATEST_AFTER_WINDOW - time.monotonic()))
                self.assertIsNone(program.poll(), "closed by itself")
                self.assertEqual(program.box_texts(), boxes)
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
