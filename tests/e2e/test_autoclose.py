# SPDX-License-Identifier: MIT
"""The ten-second auto-close armed by the setting file. Each run here lasts about ten seconds."""

import os
import time
import unittest

from harness import (ABOUT_BUTTON, CHECK_BOX_INDICATOR, MEMO, NOTE, OK_BUTTON, SETTING, E2ETestCase,
                     centre, poll_until)

NOTE_BYTES = "Porada ve 14:00\r\nvzít klíče".encode("cp1250")

# The timer starts right after the start-up has rewritten the setting file, and the tick rewrites
# it before the program ends: the file's two modification times bracket the ten seconds, on the
# program's own clock. The file system stamps times to its clock tick, a few milliseconds at most.
TEN_SECONDS = 10.0
STAMP_RESOLUTION = 0.01
# The window appears after the timer has started; seeing it and seeing the exit take a moment,
# more on a loaded machine.
LATEST_AFTER_WINDOW = 12.0


class AutoCloseTest(E2ETestCase):
    def start_armed(self, setting=b"1\r\n"):
        program, window = self.start(note=NOTE_BYTES, setting=setting)
        self.assertTrue(self.ticked(window))
        self.armed_at = self.modified(SETTING)
        return program, window

    def modified(self, name):
        return os.stat(os.path.join(self.dir, name)).st_mtime_ns / 1e9

    def assert_closes_at_the_tick(self, program):
        self.assertEqual(program.wait(LATEST_AFTER_WINDOW + 10), 0, program.stderr_text())
        self.assertGreaterEqual(self.modified(SETTING) - self.armed_at, TEN_SECONDS - STAMP_RESOLUTION,
                                "the tick came before ten seconds")
        self.assertLessEqual(program.ended - program.appeared, LATEST_AFTER_WINDOW)

    def test_armed_start_closes_after_ten_seconds(self):
        # Written without its line break: the start rewrites it in the program's own form.
        program, window = self.start_armed(setting=b"1")
        self.assertEqual(self.read(SETTING), b"1\r\n")
        # The tick writes the box's state again, whatever became of the file meanwhile.
        os.remove(os.path.join(self.dir, SETTING))
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_closes_with_the_about_box_open(self):
        program, window = self.start_armed()
        self.x.click(window, centre(ABOUT_BUTTON))
        self.wait_box(program)
        self.assertIsNone(program.poll())
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_closes_in_edit_mode_dropping_typed_text(self):
        program, window = self.start_armed()
        self.enter_edit_mode(window)
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+a")
        self.x.type("neuloženo")
        self.assertEqual(self.memo_text(window), "neuloženo")
        self.assertIsNone(program.poll())
        self.assert_closes_at_the_tick(program)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_never_closes_before_ten_seconds(self):
        # A timer that may fire early does so only now and then: several runs.
        for run in range(3):
            with self.case(run=run):
                program, window = self.start_armed()
                self.assert_closes_at_the_tick(program)
                self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})

    def test_unticking_disarms_the_next_start_only(self):
        program, window = self.start_armed()
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))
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

    def test_missing_note_leaves_the_setting_unread(self):
        self.files(note=None, setting=b"1\r\n")
        program = self.launch()
        box = self.wait_box(program)
        self.x.activate(box)
        self.x.key("Return")
        window = self.main_window(program)
        self.assertFalse(self.ticked(window))
        time.sleep(max(0.0, program.appeared + LATEST_AFTER_WINDOW - time.monotonic()))
        self.assertIsNone(program.poll(), "closed by itself although the setting was never read")
        self.assertEqual(self.snapshot(), {SETTING: b"1\r\n"})

    def test_read_only_armed_setting_reports_and_stays_open(self):
        self.files(note=NOTE_BYTES, setting=b"1\r\n")
        os.chmod(os.path.join(self.dir, SETTING), 0o444)
        before = self.snapshot()
        # No write bit means read-only for root too.
        program = self.launch()
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), "File access denied.")
        self.x.activate(box)
        self.x.key("Return")
        window = self.main_window(program)
        self.assertTrue(self.ticked(window))
        time.sleep(max(0.0, program.appeared + LATEST_AFTER_WINDOW - time.monotonic()))
        self.assertIsNone(program.poll(), "closed by itself although its setting could not be written")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
