# SPDX-License-Identifier: MIT
"""Every way the program ends by a person's or the system's doing: exit code 0, files untouched."""

import os
import signal
import time
import unittest

from harness import (ABOUT_BUTTON, BOX_TITLE, MEMO, NOTE, OK_BUTTON, SETTING, WINDOW_TIMEOUT, E2ETestCase, centre,
                     poll_until)

# Two lines, no final line break, and bytes that are not UTF-8.
NOTE_BYTES = "Zítra v 8:00\r\nzavolat do kanceláře".encode("cp1250")
# Valid, but not as the program writes it: any rewrite shows.
SETTING_BYTES = b"0"


class OkButtonTest(E2ETestCase):
    def assert_ends_at_once(self, program):
        pressed = time.monotonic()
        self.assertEqual(program.wait(10), 0)
        self.assertLess(program.ended - pressed, 3.0, "' OK' should end the program at once")

    def test_ok_ends_at_once_touching_nothing(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        before = self.snapshot()
        self.x.click(window, centre(OK_BUTTON))
        self.assert_ends_at_once(program)
        self.assertEqual(self.snapshot(), before)

    def test_keyboard_cannot_reach_the_covered_buttons_in_edit_mode(self):
        program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
        self.enter_edit_mode(window)
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+a")
        self.x.type("nic neztratit")
        # " OK", " Změnit text" and "Informace o programu" lie under "Uložit text" and "Storno":
        # Tab from the memo passes over all three to "Uložit text", and Return saves the typed
        # text, instead of ending the program without it or opening a box from an unseen button.
        self.x.key("Tab", "Return")
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="normal mode")
        self.assertIsNone(program.poll(), "the program ended")
        self.assertEqual(self.x.windows(BOX_TITLE), [])
        self.assertEqual(self.read(NOTE), b"nic neztratit")
        self.assertEqual(self.read(SETTING), SETTING_BYTES)


class CloseRequestTest(E2ETestCase):
    """The window has no close box, but a task bar or the window manager can still ask it to close."""

    def test_close_requests_end_with_zero(self):
        cases = {
            # What a task bar's Close sends; metacity passes it on as WM_DELETE_WINDOW even though
            # the window offers no close action.
            "task bar close (_NET_CLOSE_WINDOW)": self.x.request_close,
            "WM_DELETE_WINDOW": self.x.send_delete_window,
        }
        for name, send in cases.items():
            with self.case(case=name):
                program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                before = self.snapshot()
                send(window)
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.snapshot(), before)


class SignalTest(E2ETestCase):
    def test_termination_signals_end_with_zero(self):
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            for about_open in (False, True):
                with self.case(signal=signum.name, about_box_open=about_open):
                    program, window = self.start(note=NOTE_BYTES, setting=SETTING_BYTES)
                    before = self.snapshot()
                    if about_open:
                        # A modal box runs its own event loop; the signal must get through it too.
                        self.x.click(window, centre(ABOUT_BUTTON))
                        self.x.wait_window(BOX_TITLE, program=program)
                    os.kill(program.process.pid, signum)
                    self.assertEqual(program.wait(10), 0)
                    self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
