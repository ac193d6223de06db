# SPDX-License-Identifier: MIT
"""The .exe's start under wine on Xvfb and metacity: the main window with the note, or first the
error box for a note that cannot be opened. Each case in a wine prefix and a folder of its own.
Run: python3 -m unittest -v test_startup, with KAVORIN_EXE naming the program and
KAVORIN_WINDOW_CAPTION its main window's caption."""

import os
import pathlib
import shutil
import tempfile
import unittest

import wine
from processes import poll_until
from xsession import XSession

EXE = pathlib.Path(os.environ["KAVORIN_EXE"])
CAPTION = os.environ["KAVORIN_WINDOW_CAPTION"]
# Boxes carry the application title.
APPLICATION_TITLE = "KavorinLumex"
# A first start in a fresh prefix loads wine's own DLLs too.
START_TIMEOUT = 90


class Startup(unittest.TestCase):
    def setUp(self):
        self.session = XSession().start()
        self.addCleanup(self.session.stop)
        self.prefix = wine.Prefix().start(self.session.env())
        self.addCleanup(self.prefix.stop)
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="kavorin-e2e-win-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def boxes(self):
        """The message boxes shown. They carry the application title, as does the application's
        own window, which wine maps as one pixel."""
        return [w for w in self.session.windows(APPLICATION_TITLE) if self.session.geometry(w)["width"] > 1]

    def wait_box(self, program):
        def shown():
            if program.poll() is not None:
                raise AssertionError(f"the program ended ({program.poll()}) before a box showed")
            return self.boxes()

        return poll_until(shown, START_TIMEOUT, message="a message box")[0]

    def start(self):
        program = wine.WineProgram(self.prefix, self.session, EXE, self.folder).start()
        self.addCleanup(program.stop)
        return program

    def test_opens_with_the_note(self):
        (self.folder / "kavor_l.dat").write_bytes(b"Ahoj\r\n")
        (self.folder / "Kavor_l.vyp").write_bytes(b"0\r\n")
        program = self.start()
        window = self.session.wait_window(CAPTION, START_TIMEOUT, program)
        self.assertTrue(self.session.geometry(window)["mapped"])
        self.assertEqual(self.boxes(), [], "a box showed")
        self.assertIsNone(program.poll(), "the program ended")
        self.assertEqual((self.folder / "kavor_l.dat").read_bytes(), b"Ahoj\r\n")
        self.assertEqual((self.folder / "Kavor_l.vyp").read_bytes(), b"0\r\n")

    def test_missing_note_shows_the_error_box_before_the_window(self):
        program = self.start()
        box = self.wait_box(program)
        self.assertEqual(self.session.windows(CAPTION), [], "the main window showed before the box")
        self.session.activate(box)
        self.session.key("Return")
        window = self.session.wait_window(CAPTION, START_TIMEOUT, program)
        self.assertTrue(self.session.geometry(window)["mapped"])
        self.assertEqual(self.boxes(), [], "the box stays")
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), [], "a file was made")


if __name__ == "__main__":
    unittest.main()
