# SPDX-License-Identifier: MIT
"""The running program as a screen reader meets it over AT-SPI: a frame named by its caption,
every control with a role, a name and its hint, the note readable in the memo, and the message
boxes as alerts that carry their text."""

import unittest

import atspi
from harness import MAIN_TITLE, E2ETestCase, XSession

CONTROLS = [
    ("label", "Informace:", ""),
    ("image", "Svitek s pečetí", "Ozdobný obrázek: svinutý list papíru s černou pečetí"),
    ("label", "  Úprava textu aktivní  ", ""),
    ("text", "Text připomínky", ""),
    ("push button", " OK", "ukončí program..."),
    ("push button", " Změnit text", "Přepne se do režimu úpravy textu"),
    ("push button", "Informace o programu", "About"),
    ("push button", "Uložit text", "Uložit nový text a vrátit se do normálního režimu"),
    ("push button", "Storno", "Neukládat provedené změny v textu a návrat do normálního režimu"),
    ("check box", "Příště po 10 sek. automaticky zavřít",
     "Zaškrtnete-li toto políčko, program se při příštím spuštění po 10 sekundách automaticky zavře."),
]


def setUpModule():
    atspi.start_bus()


def tearDownModule():
    atspi.stop_bus()


class ReaderSession(XSession):
    """An X session whose programs talk to the private accessibility bus."""

    def env(self):
        return atspi.program_env(super().env())


class ScreenReaderTest(E2ETestCase):
    session_class = ReaderSession

    def reader_start(self, **files):
        self.files(**files)
        program = self.launch()
        return program, atspi.application(program.process.pid)

    def control(self, frame, role, name):
        matches = [c for c in atspi.children(frame) if c.get_role_name() == role and c.get_name() == name]
        self.assertEqual(len(matches), 1, f"{role} '{name}' among {list(map(atspi.describe, atspi.children(frame)))}")
        return matches[0]

    def test_window_and_controls_are_named(self):
        program, app = self.reader_start(note="Zavolat mamince\r\nv sobotu".encode("cp1250"))
        self.assertEqual(app.get_name(), "KavorinLumex")
        frame = atspi.window(app, "frame", MAIN_TITLE)
        self.assertEqual([atspi.describe(c) for c in atspi.children(frame)], CONTROLS)
        memo = self.control(frame, "text", "Text připomínky")
        self.assertEqual(atspi.text(memo).splitlines(), ["Zavolat mamince", "v sobotu"])
        self.assertFalse(memo.get_state_set().contains(atspi.Atspi.StateType.EDITABLE))

        # Through the reader: " Změnit text" makes the memo editable, " OK" ends the program.
        atspi.press(self.control(frame, "push button", " Změnit text"))
        atspi.poll_until(lambda: memo.get_state_set().contains(atspi.Atspi.StateType.EDITABLE), 10,
                         message="the memo to become editable")
        atspi.press(self.control(frame, "push button", " OK"))
        self.assertEqual(program.wait(10), 0)

    def test_edit_mode_announces_the_memo_editable_and_back(self):
        program, app = self.reader_start()
        frame = atspi.window(app, "frame", MAIN_TITLE)
        with atspi.events("object:state-changed:editable") as heard:
            atspi.press(self.control(frame, "push button", " Změnit text"))
            atspi.poll_until(lambda: ("Text připomínky", 1) in heard(), 10,
                             message="the memo to be announced editable")
            atspi.press(self.control(frame, "push button", "Storno"))
            atspi.poll_until(lambda: ("Text připomínky", 0) in heard(), 10,
                             message="the memo to be announced read-only")
        # The covered buttons leave the keyboard's reach with edit mode and come back with normal mode.
        focusable = atspi.Atspi.StateType.FOCUSABLE
        self.assertTrue(self.control(frame, "push button", " OK").get_state_set().contains(focusable))

    def test_error_box_is_an_alert_with_its_message(self):
        program, app = self.reader_start(note=None)
        box = atspi.window(app, "alert", "KavorinLumex")
        self.assertEqual(box.get_description(), "Cannot open file kavor_l.dat.")
        labels = [atspi.describe(c) for c in atspi.children(box) if c.get_role_name() == "label"]
        self.assertIn(("label", "Cannot open file kavor_l.dat.", ""), labels)
        atspi.press(self.control(box_buttons(box), "push button", "OK"))
        frame = atspi.window(app, "frame", MAIN_TITLE)
        memo = self.control(frame, "text", "Text připomínky")
        self.assertEqual(atspi.text(memo).splitlines(), ["Memo1"])

    def test_about_box_is_an_alert_with_its_text(self):
        program, app = self.reader_start()
        frame = atspi.window(app, "frame", MAIN_TITLE)
        atspi.press(self.control(frame, "push button", "Informace o programu"))
        box = atspi.window(app, "alert", "KavorinLumex")
        lines = box.get_description().split("\n")
        self.assertEqual(len(lines), 5, lines)
        self.assertEqual(lines[0], "*** KAVORIN LUMEX  verze 0.6 ***")
        atspi.press(self.control(box_buttons(box), "push button", "OK"))
        atspi.poll_until(lambda: not box.get_state_set().contains(atspi.Atspi.StateType.SHOWING), 10,
                         message="the about box to close")


def box_buttons(box):
    """The row of buttons inside a message box."""
    rows = [c for c in atspi.children(box) if c.get_child_count() > 0]
    assert len(rows) == 1, [atspi.describe(c) for c in atspi.children(box)]
    return rows[0]


if __name__ == "__main__":
    unittest.main()
