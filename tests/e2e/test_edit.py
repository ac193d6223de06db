# SPDX-License-Identifier: MIT
"""Editing and saving the note, the about box and the check box, through the real window."""

import unittest

from harness import (ABOUT_BUTTON, BOX_TITLE, CANCEL_BUTTON, CHECK_BOX_INDICATOR, MAIN_TITLE, MEMO, NOTE,
                     OK_BUTTON, SAVE_BUTTON, SETTING, WINDOW_TIMEOUT, E2ETestCase, centre, poll_until)

PANGRAM = "Příliš žluťoučký kůň\núpěl ďábelské ódy"


class EditTest(E2ETestCase):
    def edit_and_type(self, window, text):
        self.enter_edit_mode(window)
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+a")
        self.x.type(text)

    def save(self, window):
        self.x.click(window, centre(SAVE_BUTTON))
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")

    def test_typed_text_is_saved_in_windows_1250_with_crlf(self):
        cases = [
            # typed, bytes on disk
            (PANGRAM, "Příliš žluťoučký kůň\r\núpěl ďábelské ódy".encode("cp1250")),
            ("ŠŤÁVA\nje\n\nzdravá", b"\x8a\x8d\xc1VA\r\nje\r\n\r\nzdrav\xe1"),
            # A line break typed last is kept; none is added when there is none.
            ("konec řádku\n", b"konec \xf8\xe1dku\r\n"),
            # Storable outside the letters: the euro sign and sharp s have Windows-1250 codes.
            ("cena 5 € · ß", "cena 5 € · ß".encode("cp1250")),
        ]
        for typed, stored in cases:
            with self.case(typed=typed):
                program, window = self.start(note=b"stary text\r\n")
                self.edit_and_type(window, typed)
                self.save(window)
                self.assertEqual(self.read(NOTE), stored)
                self.assertEqual(self.read(SETTING), b"0\r\n")
                # Back in normal mode, the window is still there and can be closed as usual.
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.read(NOTE), stored)

    def test_characters_windows_1250_lacks_become_question_marks_as_typed(self):
        program, window = self.start(note=b"x")
        self.edit_and_type(window, "aЖb→c")
        # Already in the memo, not only in the file.
        self.assertEqual(self.memo_text(window), "a?b?c")
        self.save(window)
        self.assertEqual(self.read(NOTE), b"a?b?c")

    def test_saving_untouched_text_keeps_the_bytes(self):
        cases = [
            "Příliš žluťoučký\r\nbez konce".encode("cp1250"),
            b"dva\r\n\r\nradky\r\n",
            b"",
        ]
        for note in cases:
            with self.case(note=note):
                program, window = self.start(note=note)
                self.enter_edit_mode(window)
                self.save(window)
                self.assertEqual(self.read(NOTE), note)

    def test_cancel_reloads_the_file(self):
        note = "Ahoj\r\nsvěte".encode("cp1250")
        program, window = self.start(note=note)
        before = self.snapshot()
        self.edit_and_type(window, "zahodit")
        self.assertEqual(self.memo_text(window), "zahodit")
        self.x.click(window, centre(CANCEL_BUTTON))
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")
        self.assertEqual(self.memo_text(window), "Ahoj\nsvěte")
        self.assertEqual(self.snapshot(), before)

    def test_cancel_shows_what_another_program_wrote_meanwhile(self):
        program, window = self.start(note=b"puvodni")
        self.enter_edit_mode(window)
        self.write(NOTE, "změněno jinde\r\n".encode("cp1250"))
        self.x.click(window, centre(CANCEL_BUTTON))
        poll_until(lambda: self.memo_text(window) == "změněno jinde\n", WINDOW_TIMEOUT,
                   message="the memo to show the file's new text")

    def test_memo_is_read_only_outside_edit_mode(self):
        program, window = self.start(note=b"jen cist")
        self.x.click(window, centre(MEMO))
        self.x.type("xyz")
        self.x.key("Return", "BackSpace", "Delete")
        # Enter in the memo must not press " OK" either.
        self.assertIsNone(program.poll())
        self.assertEqual(self.memo_text(window), "jen cist")
        self.enter_edit_mode(window)
        self.save(window)
        self.assertEqual(self.read(NOTE), b"jen cist")


class MissingNoteTest(E2ETestCase):
    def test_error_box_comes_first_then_saving_creates_the_note(self):
        # An armed setting must not matter: after a failed note the setting is not read at all.
        self.files(note=None, setting=b"1\r\n")
        program = self.launch()
        box = self.wait_box(program)
        self.assertEqual(self.x.windows(MAIN_TITLE), [], "the main window showed before the error box")
        self.assertEqual(self.x.message_box_text(box), "Cannot open file kavor_l.dat.")
        self.assertEqual(self.x.windows(MAIN_TITLE), [])
        self.x.activate(box)
        self.x.key("Return")
        window = self.main_window(program)
        self.assertEqual(self.x.windows(BOX_TITLE), [])
        self.assertFalse(self.ticked(window))
        self.assertEqual(self.snapshot(), {SETTING: b"1\r\n"})
        self.assertEqual(self.memo_text(window), "Memo1\n")

        self.enter_edit_mode(window)
        self.x.click(window, centre(SAVE_BUTTON))
        poll_until(lambda: NOTE in self.snapshot(), WINDOW_TIMEOUT, message="the note to be written")
        self.assertEqual(self.snapshot(), {NOTE: b"Memo1\r\n", SETTING: b"1\r\n"})


class AboutBoxTest(E2ETestCase):
    def open_about(self, program, window):
        self.x.click(window, centre(ABOUT_BUTTON))
        return self.wait_box(program)

    def test_text_and_caption(self):
        program, window = self.start()
        box = self.open_about(program, window)
        self.assertEqual(self.x.windows(BOX_TITLE), [box])
        lines = [line for line in self.x.message_box_text(box).splitlines() if line.strip()]
        self.assertEqual(len(lines), 5, lines)
        self.assertEqual(lines[0], "*** KAVORIN LUMEX  verze 0.6 ***")

    def test_enter_and_escape_close_it(self):
        for key in ("Return", "Escape"):
            with self.case(key=key):
                program, window = self.start()
                before = self.snapshot()
                box = self.open_about(program, window)
                self.x.activate(box)
                self.x.key(key)
                self.assert_box_closes(box)
                # Only the box closed.
                self.assertIsNone(program.poll())
                self.assertEqual(self.x.windows(MAIN_TITLE), [window])
                self.assertEqual(self.snapshot(), before)

    def test_main_window_ignores_clicks_while_it_is_open(self):
        program, window = self.start()
        box = self.open_about(program, window)
        self.x.wait_settled(box)
        # A point of " OK" that the box does not cover.
        main, about = self.x.geometry(window), self.x.geometry(box)
        left, top, width, height = OK_BUTTON
        points = [(x, y) for x in (left + 5, left + width - 5) for y in (top + 5, top + height - 5)]
        free = [(x, y) for x, y in points
                if not (about["x"] - 10 <= main["x"] + x <= about["x"] + about["width"] + 10
                        and about["y"] - 40 <= main["y"] + y <= about["y"] + about["height"] + 10)]
        self.assertTrue(free, "the about box covers all of ' OK'")
        self.x.click(window, free[0])
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))
        self.assertIsNone(program.poll())
        self.assertEqual(self.read(SETTING), b"0\r\n")
        self.x.activate(box)
        self.x.key("Escape")
        self.assert_box_closes(box)
        self.assertIsNone(program.poll())


class CheckBoxTest(E2ETestCase):
    def click_box(self, window):
        self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))

    def test_each_click_writes_the_setting_at_once(self):
        program, window = self.start(note=b"x", setting=b"0\r\n")
        self.assertFalse(self.ticked(window))
        for expected in (b"1\r\n", b"0\r\n", b"1\r\n"):
            self.click_box(window)
            poll_until(lambda: self.read(SETTING) == expected, 5, message=f"{expected!r} in the setting")
            self.assertEqual(self.ticked(window), expected == b"1\r\n")
        self.assertEqual(self.read(NOTE), b"x")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(self.read(SETTING), b"1\r\n")

    def test_clicking_creates_a_missing_setting_file(self):
        self.files(note=b"x", setting=None)
        program = self.launch()
        box = self.wait_box(program)
        self.x.activate(box)
        self.x.key("Return")
        window = self.main_window(program)
        self.assertEqual(self.snapshot(), {NOTE: b"x"})
        self.click_box(window)
        poll_until(lambda: SETTING in self.snapshot() and self.read(SETTING) == b"1\r\n", 5,
                   message="the setting file")


if __name__ == "__main__":
    unittest.main()
