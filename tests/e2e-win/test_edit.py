# SPDX-License-Identifier: MIT
"""Editing, saving and cancelling the note through the real window, under wine."""

import os
import unittest

from winharness import (CANCEL_BUTTON, MAIN_TITLE, NOTE, OK_BUTTON, SETTING, WINDOW_TIMEOUT, WinE2ETestCase,
                        centre, cp1250_text, poll_until)


def lettered_lines(data, length=16):
    """data's bytes in order, each after an "x", in lines of length bytes joined by CR LF: short
    enough that the memo never wraps them. Wine 8's text layout crashes the program on a spacing
    accent such as "ˇ" or "˛" at the start of a line or after some other characters (a no-break
    space, "±"): positioning a mark on a mark in Liberation Sans, which it picks for MS Sans Serif
    in Central European, it reads past its tables. After a letter an accent is safe."""
    return b"\r\n".join(b"".join(b"x" + data[i + j:i + j + 1] for j in range(min(length, len(data) - i)))
                         for i in range(0, len(data), length))


# Every byte but NUL, which ends a note; its LF (0x0A) and CR (0x0D) alone.
EVERY_BYTE = lettered_lines(bytes(range(1, 256)))
# The same without line-break bytes: CR LF breaks only.
EVERY_BYTE_CRLF = lettered_lines(bytes(range(1, 256)).replace(b"\n", b"").replace(b"\r", b""))


def with_crlf(data):
    """The note as a load gives it: every CR LF, lone CR and lone LF one CR LF."""
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")


class RoundTripTest(WinE2ETestCase):
    def test_loaded_note_is_saved_unchanged(self):
        cases = [
            # name, the note's bytes
            ("every byte, CR LF line breaks", EVERY_BYTE_CRLF),
            # Its LF (0x0A) and its CR (0x0D) stand alone: each becomes CR LF.
            ("every byte in order", EVERY_BYTE),
            ("final line break kept", b"a\r\nb\r\n"),
            ("none added", b"a\r\nb"),
            ("LF CR is two breaks", b"a\n\rb"),
            ("empty", b""),
            # Nothing from the first NUL on reaches the memo, so a save leaves it out.
            ("NUL after the first line", b"prvni\r\n\x00druhy"),
        ]
        for name, note in cases:
            with self.case(case=name):
                program, window = self.start(note=note, setting=b"0\r\n")
                shown = with_crlf(note.split(b"\0")[0])
                self.assertEqual(self.memo_text(window), cp1250_text(shown).replace("\r\n", "\n"))
                self.enter_edit_mode(window)
                self.save(window)
                self.assertEqual(self.read(NOTE), shown)
                self.assertEqual(self.read(SETTING), b"0\r\n")
                self.x.click(window, centre(OK_BUTTON))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(self.read(NOTE), shown)

    def test_pasted_text_is_saved_in_windows_1250(self):
        cases = [
            # name, pasted, bytes on disk
            ("every character Windows-1250 has", cp1250_text(EVERY_BYTE_CRLF).replace("\r\n", "\n"), EVERY_BYTE_CRLF),
            ("Czech", "Příliš žluťoučký kůň\núpěl ďábelské ódy\n", "Příliš žluťoučký kůň\r\núpěl ďábelské ódy\r\n".encode("cp1250")),
            # What Windows-1250 cannot store is a question mark already in the memo.
            ("outside Windows-1250", "aЖb→c", b"a?b?c"),
        ]
        for name, pasted, stored in cases:
            with self.case(case=name):
                program, window = self.start(note=b"stary text\r\n")
                self.enter_edit_mode(window)
                self.replace_memo_text(window, pasted)
                self.assertEqual(self.memo_text(window), cp1250_text(stored).replace("\r\n", "\n"))
                self.save(window)
                self.assertEqual(self.read(NOTE), stored)

    def test_typed_text_is_saved(self):
        program, window = self.start(note=b"stary text\r\n")
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "")
        self.x.type("Porada\nv 8:00")
        self.save(window)
        self.assertEqual(self.read(NOTE), b"Porada\r\nv 8:00")

    def test_memo_is_read_only_outside_edit_mode(self):
        program, window = self.start(note=b"jen cist")
        self.x.click(window, centre((18, 60, 601, 157)))
        self.x.type("xyz")
        self.x.key("Return", "BackSpace", "Delete")
        # Enter in the memo must not press " OK" either.
        self.assertIsNone(program.poll())
        self.assertEqual(self.memo_text(window), "jen cist")
        self.assertEqual(self.read(NOTE), b"jen cist")


class CancelTest(WinE2ETestCase):
    def cancel(self, window):
        self.x.click(window, centre(CANCEL_BUTTON))

    def test_cancel_reloads_the_file(self):
        note = "Ahoj\r\nsvěte".encode("cp1250")
        program, window = self.start(note=note)
        before = self.snapshot()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "zahodit ěšč")
        self.assertEqual(self.memo_text(window), "zahodit ěšč")
        self.cancel(window)
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")
        self.assertEqual(self.memo_text(window), "Ahoj\nsvěte")
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(program.box_texts(), [])

    def test_cancel_shows_what_another_program_wrote_meanwhile(self):
        program, window = self.start(note=b"puvodni")
        self.enter_edit_mode(window)
        self.write(NOTE, "změněno jinde\r\n".encode("cp1250"))
        self.cancel(window)
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")
        self.assertEqual(self.memo_text(window), "změněno jinde\n")

    def test_cancel_without_a_note_keeps_the_edit_until_a_save(self):
        program, window = self.start(note=b"puvodni")
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "nový text")
        os.remove(os.path.join(self.dir, NOTE))
        self.cancel(window)
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["Cannot open file kavor_l.dat."])
        self.close_box(box)
        self.assertTrue(self.banner_shown(window), "edit mode should stay")
        self.assertEqual(self.memo_text(window), "nový text")
        self.save(window)
        self.assertEqual(self.read(NOTE), "nový text".encode("cp1250"))


class SaveErrorTest(WinE2ETestCase):
    def test_read_only_note_is_not_written(self):
        # Root may write over a read-only file under wine: the program's own check must refuse.
        program, window = self.start(note=b"chranene\r\n")
        os.chmod(os.path.join(self.dir, NOTE), 0o444)
        before = self.snapshot()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "prepsat")
        self.save_button_clicked(window)
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["Cannot create file kavor_l.dat."])
        self.close_box(box)
        self.assertEqual(self.snapshot(), before)
        self.assertTrue(self.banner_shown(window), "edit mode should stay")
        self.assertEqual(self.memo_text(window), "prepsat")
        self.assertEqual(oct(os.stat(os.path.join(self.dir, NOTE)).st_mode & 0o777), oct(0o444))

    def save_button_clicked(self, window):
        self.x.click(window, centre((258, 221, 361, 156)))


class MissingNoteTest(WinE2ETestCase):
    def test_error_box_comes_first_then_saving_creates_the_note(self):
        # An armed setting must not matter: after a failed note the setting is not read at all.
        self.files(note=None, setting=b"1\r\n")
        program = self.launch()
        box = self.wait_box(program)
        self.assertEqual(self.x.windows(MAIN_TITLE), [], "the main window showed before the error box")
        self.assert_box_says(program, box, ["Cannot open file kavor_l.dat."])
        self.close_box(box)
        window = self.main_window(program)
        self.assertFalse(self.ticked(window))
        self.assertEqual(self.snapshot(), {SETTING: b"1\r\n"})
        self.assertEqual(self.memo_text(window), "Memo1\n")
        self.enter_edit_mode(window)
        self.save(window)
        self.assertEqual(self.snapshot(), {NOTE: b"Memo1\r\n", SETTING: b"1\r\n"})


if __name__ == "__main__":
    unittest.main()
