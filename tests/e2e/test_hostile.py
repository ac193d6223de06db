# SPDX-License-Identifier: MIT
"""Hostile files and limits: nothing in place of a file hangs the program, the termination
signals end it at every moment, and a file size limit is an error box, not a kill."""

import os
import resource
import signal
import unittest

from harness import (CHECK_BOX_INDICATOR, MAIN_TITLE, NOTE, SAVE_BUTTON, SETTING, E2ETestCase, centre)


class HostileFilesTest(E2ETestCase):
    def endless_device(self, name):
        """A link to a device that reads zeros for ever; root makes its own beside the file."""
        target = "/dev/zero"
        if os.geteuid() == 0:
            target = os.path.join(self.dir, name + ".zero")
            os.mknod(target, 0o666 | 0o020000, os.makedev(1, 5))
        os.symlink(target, os.path.join(self.dir, name))

    def fifo(self, name):
        os.mkfifo(os.path.join(self.dir, name))

    def test_special_files_are_refused_at_once(self):
        cases = [
            ("FIFO as the note", NOTE, self.fifo, "Cannot open file kavor_l.dat."),
            ("FIFO as the setting file", SETTING, self.fifo, "File access denied."),
            ("setting file linked to an endless device", SETTING, self.endless_device, "File access denied."),
        ]
        for name, file, make, message in cases:
            with self.case(case=name):
                self.files(note=None if file == NOTE else b"Ahoj\r\n", setting=None if file == SETTING else b"1\r\n")
                make(file)
                program = self.launch()
                box = self.wait_box(program)
                self.assertEqual(self.x.message_box_text(box), message)
                self.x.activate(box)
                self.x.key("Return")
                window = self.main_window(program)
                self.assertFalse(self.ticked(window), "a refused setting file armed the auto-close")
                if file == SETTING:  # the rewrite is refused too
                    self.x.click(window, centre(CHECK_BOX_INDICATOR))
                    box = self.wait_box(program)
                    self.assertEqual(self.x.message_box_text(box), "File access denied.")
                program.process.send_signal(signal.SIGTERM)
                self.assertEqual(program.wait(10), 0)

    def test_termination_signals_end_the_start_up(self):
        # The start-up error box is up and the main window is not yet shown.
        for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.case(signal=signal_number.name):
                self.files(note=None)
                self.fifo(NOTE)
                program = self.launch()
                self.wait_box(program)
                self.assertEqual(self.x.windows(MAIN_TITLE), [])
                program.process.send_signal(signal_number)
                self.assertEqual(program.wait(10), 0)

    def test_a_file_size_limit_is_an_error_box(self):
        self.files(note=b"Ahoj\r\n", setting=b"0\r\n")
        # The program inherits the limit; this process drops it again as soon as it has started.
        previous = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1, previous[1]))
        try:
            program = self.launch()
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, previous)
        window = self.main_window(program)
        self.enter_edit_mode(window)
        self.x.click(window, centre(SAVE_BUTTON))
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), "Stream write error.")
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)
        self.assertTrue(self.banner_shown(window), "the failed save left edit mode")
        self.assertEqual(self.read(NOTE), b"Ahoj\r\n")

        self.x.click(window, centre(CHECK_BOX_INDICATOR))
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), "I/O error 27.")
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)
        self.assertIsNone(program.poll(), "the program died")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
