# SPDX-License-Identifier: MIT
"""The ten-second auto-close armed by the setting file. Each run here lasts about ten seconds."""

import os
import time

from harness import ABOUT_BUTTON, NOTE, OK_BUTTON, SETTING, centre, poll_until

NOTE_BYTES = "Porada ve 14:00\r\nvzít klíče".encode("cp1250")

# The timer starts right after the start has rewritten the setting file, and the tick rewrites
# it before the program ends: the file's two modification times bracket the ten seconds, on the
# program's own clock. The file system stamps times to its clock tick, a few milliseconds at most.
TEN_SECONDS = 10.0
STAMP_RESOLUTION = 0.01
# The window appears after the timer has started; seeing it and seeing the exit take a moment,
# more on a loaded machine, and more under wine.
LATEST_AFTER_WINDOW = {"Linux": 12.0, "Windows": 14.0}

ARMING_SETTINGS = [
    # Written without its line break: the start rewrites it in the program's own form.
    b"1",
    # "+01" after blank lines, with more on its line: armed, and rewritten the same way.
    b"\r\n\r\n+01 a dost\r\n",
]

UNARMED_STARTS = [
    # name, note, setting, the boxes at start
    # The setting is never read when the note fails.
    ("no note", None, b"1\r\n", ["Cannot open file kavor_l.dat."]),
    # No write bit means read-only for root too.
    ("read-only setting holding 1", NOTE_BYTES, b"1\r\n", ["File access denied."]),
    ("2 does not arm", NOTE_BYTES, b"2\r\n", []),
    # Only the first 32 characters of a word count: 32 zeros.
    ("33-character word", NOTE_BYTES, b"0" * 32 + b"1\r\n", []),
]


class AutoCloseStories:
    def latest_after_window(self):
        return LATEST_AFTER_WINDOW[self.system]

    def start_armed(self, setting=b"1\r\n"):
        program, window = self.start(note=NOTE_BYTES, setting=setting)
        self.assertTrue(self.ticked(window))
        self.armed_at = self.modified(SETTING)
        return program, window

    def modified(self, name):
        return os.stat(os.path.join(self.dir, name)).st_mtime_ns / 1e9

    def assert_closes_at_the_tick(self, program):
        self.assertEqual(program.wait(self.latest_after_window() + 10), 0, self.failure_text(program))
        self.assertGreaterEqual(self.modified(SETTING) - self.armed_at, TEN_SECONDS - STAMP_RESOLUTION,
                                "the tick came before ten seconds")
        self.assertLessEqual(program.ended - program.appeared, self.latest_after_window())

    def test_armed_start_closes_after_ten_seconds(self):
        for setting in ARMING_SETTINGS:
            with self.case(setting=setting):
                program, window = self.start_armed(setting=setting)
                self.assertEqual(self.read(SETTING), b"1\r\n")
                # The tick writes the box's state again, whatever became of the file meanwhile.
                os.remove(os.path.join(self.dir, SETTING))
                self.assert_closes_at_the_tick(program)
                self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"1\r\n"})
                self.assert_boxes_seen(program, [])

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

    def test_never_closes_before_ten_seconds(self):
        # A timer that may fire early does so only now and then: several runs.
        for run in range(3):
            with self.case(run=run):
                program, window = self.start_armed()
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
        time.sleep(max(0.0, second.appeared + self.latest_after_window() - time.monotonic()))
        self.assertIsNone(second.poll(), "the second start closed by itself")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(second.wait(10), 0)
        self.assertEqual(self.snapshot(), {NOTE: NOTE_BYTES, SETTING: b"0\r\n"})


class StaysOpenStories:
    """Starts that arm nothing: each waits out the ten seconds and more."""

    def test_unarmed_starts_stay_open(self):
        for name, note, setting, boxes in UNARMED_STARTS:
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
                time.sleep(max(0.0, program.appeared + LATEST_AFTER_WINDOW[self.system] - time.monotonic()))
                self.assertIsNone(program.poll(), "closed by itself")
                self.assert_boxes_seen(program, boxes)
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.snapshot(), before)
