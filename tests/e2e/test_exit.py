# SPDX-License-Identifier: MIT
"""Every way the program ends by a person's or the system's doing: exit code 0, files untouched."""

import os
import signal
import unittest

from harness import ABOUT_BUTTON, BOX_TITLE, E2ETestCase, centre
from stories.window import NOTE_BYTES, SETTING_BYTES, ExitStories


class ExitTest(ExitStories, E2ETestCase):
    pass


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
