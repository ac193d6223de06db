# SPDX-License-Identifier: MIT
"""Editing, saving and cancelling the note, and the check box, through the real window."""

import os

from harness import (BOX_TITLE, CANCEL_BUTTON, MAIN_TITLE, MEMO, NOTE, OK_BUTTON, SAVE_BUTTON, SETTING, WINDOW_TIMEOUT,
                     centre, poll_until)


def cp1250_text(data):
    """The text a note's bytes stand for: Windows-1250, its five unassigned bytes kept as the
    control characters of the same number, as Windows maps them."""
    return "".join(bytes([b]).decode("cp1250", errors="ignore") or chr(b) for b in data)


def lettered_lines(data, length=16):
    """data's bytes in order, each after an "x", in lines of length bytes joined by CR LF: short
    enough that the memo never wraps them. Wine 8's text layout crashes the program on a spacing
    accent such as "ˇ" or "˛" at the start of a line or after some other characters (a no-break
    space, "±"): positioning a mark on a mark in Liberation Sans, which it picks for MS Sans Serif
    in Central European, it reads past its tables. After a letter an accent is safe."""
    return b"\r\n".join(b"".join(b"x" + data[i + j:i + j + 1] for j in range(min(length, len(data) - i)))
                         for i in range(0, len(data), length))


def with_crlf(data):
    """The note as a load gives it: every CR LF, lone CR and lone LF one CR LF."""
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")


# Every byte but NUL, which ends a note; its LF (0x0A) and CR (0x0D) alone.
EVERY_BYTE = lettered_lines(bytes(range(1, 256)))
# The same without line-break bytes: CR LF breaks only.
EVERY_BYTE_CRLF = lettered_lines(bytes(range(1, 256)).replace(b"\n", b"").replace(b"\r", b""))
PANGRAM = "Příliš žluťoučký kůň\núpěl ďábelské ódy"

LOADED_NOTES = [
    # name, the note's bytes
    ("Czech, no final line break", "Příliš žluťoučký\r\nbez konce".encode("cp1250")),
    ("blank line and final line break", b"dva\r\n\r\nradky\r\n"),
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

ENTERED_TEXTS = [
    # name, how: "entered" as a person enters text on that system (replace_memo_text) or "pasted",
    # the text, the bytes on disk
    ("Czech", "entered", PANGRAM, "Příliš žluťoučký kůň\r\núpěl ďábelské ódy".encode("cp1250")),
    ("capitals and a blank line", "entered", "ŠŤÁVA\nje\n\nzdravá", b"\x8a\x8d\xc1VA\r\nje\r\n\r\nzdrav\xe1"),
    # A line break entered last is kept; none is added when there is none.
    ("final line break", "entered", "konec řádku\n", b"konec \xf8\xe1dku\r\n"),
    ("Czech, final line break", "entered", PANGRAM + "\n", "Příliš žluťoučký kůň\r\núpěl ďábelské ódy\r\n".encode("cp1250")),
    # Storable outside the letters: the euro sign and sharp s have Windows-1250 codes.
    ("euro sign and sharp s", "entered", "cena 5 € · ß", "cena 5 € · ß".encode("cp1250")),
    # What Windows-1250 cannot store is a question mark already in the memo.
    ("outside Windows-1250", "entered", "aЖb→c", b"a?b?c"),
    # More than a keyboard's spare keys, and control characters no key types.
    ("every character Windows-1250 has", "pasted", cp1250_text(EVERY_BYTE_CRLF).replace("\r\n", "\n"),
     EVERY_BYTE_CRLF),
]


class EditStories:
    def assert_memo_shows(self, window, data):
        """The memo shows the text that the note's bytes data stand for."""
        self.assertEqual(self.memo_text(window), self.as_copied(cp1250_text(data).replace("\r\n", "\n")))

    def assert_saved_for_good(self, program, window, stored):
        """A save writes stored; back in normal mode, the window is still there, closes as usual,
        and the note stays as saved."""
        self.save(window)
        self.assertEqual(self.read(NOTE), stored)
        self.assertEqual(self.read(SETTING), b"0\r\n")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0, self.failure_text(program))
        self.assertEqual(self.read(NOTE), stored)

    def test_loaded_note_is_shown_and_saved_unchanged(self):
        for name, note in LOADED_NOTES:
            with self.case(case=name):
                program, window = self.start(note=note, setting=b"0\r\n")
                shown = with_crlf(note.split(b"\0")[0])
                self.assert_memo_shows(window, shown)
                self.enter_edit_mode(window)
                self.assert_saved_for_good(program, window, shown)

    def test_entered_text_is_saved_in_windows_1250_with_crlf(self):
        for name, how, entered, stored in ENTERED_TEXTS:
            with self.case(case=name):
                program, window = self.start(note=b"stary text\r\n")
                self.enter_edit_mode(window)
                (self.paste_over_memo if how == "pasted" else self.replace_memo_text)(window, entered)
                self.assert_memo_shows(window, stored)
                self.assert_saved_for_good(program, window, stored)

    def test_typed_text_is_saved(self):
        program, window = self.start(note=b"stary text\r\n")
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "")
        self.x.type("Porada\nv 8:00")
        self.save(window)
        self.assertEqual(self.read(NOTE), b"Porada\r\nv 8:00")

    def test_memo_is_read_only_outside_edit_mode(self):
        program, window = self.start(note=b"jen cist")
        self.x.click(window, centre(MEMO))
        self.x.type("xyz")
        self.x.key("Return", "BackSpace", "Delete")
        # Enter in the memo must not press " OK" either.
        self.assertIsNone(program.poll())
        self.assertEqual(self.memo_text(window), "jen cist")
        self.assertEqual(self.read(NOTE), b"jen cist")
        self.enter_edit_mode(window)
        self.save(window)
        self.assertEqual(self.read(NOTE), b"jen cist")

    def test_read_only_note_is_not_written(self):
        # No write bit means read-only for root too: the program's own check must refuse.
        program, window = self.start(note=b"chranene\r\n")
        os.chmod(os.path.join(self.dir, NOTE), 0o444)
        before = self.snapshot()
        self.enter_edit_mode(window)
        self.replace_memo_text(window, "prepsat")
        self.x.click(window, centre(SAVE_BUTTON))
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["Cannot create file kavor_l.dat."])
        self.close_box(box)
        self.assertEqual(self.snapshot(), before)
        self.assertTrue(self.banner_shown(window), "edit mode should stay")
        self.assertEqual(self.memo_text(window), "prepsat")
        self.assertEqual(oct(os.stat(os.path.join(self.dir, NOTE)).st_mode & 0o777), oct(0o444))


class CancelStories:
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
        self.assert_boxes_seen(program, [])

    def test_cancel_shows_what_another_program_wrote_meanwhile(self):
        program, window = self.start(note=b"puvodni")
        self.enter_edit_mode(window)
        self.write(NOTE, "změněno jinde\r\n".encode("cp1250"))
        self.cancel(window)
        poll_until(lambda: not self.banner_shown(window), WINDOW_TIMEOUT, message="edit mode to end")
        poll_until(lambda: self.memo_text(window) == "změněno jinde\n", WINDOW_TIMEOUT,
                   message="the memo to show the file's new text")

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


class MissingNoteStories:
    def test_error_box_comes_first_then_saving_creates_the_note(self):
        # An armed setting must not matter: after a failed note the setting is not read at all.
        self.files(note=None, setting=b"1\r\n")
        program = self.launch()
        box = self.wait_box(program)
        self.assertEqual(self.x.windows(MAIN_TITLE), [], "the main window showed before the error box")
        self.assert_box_says(program, box, ["Cannot open file kavor_l.dat."])
        self.assertEqual(self.x.windows(MAIN_TITLE), [])
        self.close_box(box)
        window = self.main_window(program)
        self.assertEqual(self.x.windows(BOX_TITLE), [])
        self.assertFalse(self.ticked(window))
        self.assertEqual(self.snapshot(), {SETTING: b"1\r\n"})
        self.assertEqual(self.memo_text(window), "Memo1\n")
        self.enter_edit_mode(window)
        self.save(window)
        self.assertEqual(self.snapshot(), {NOTE: b"Memo1\r\n", SETTING: b"1\r\n"})


class CheckBoxStories:
    def test_each_click_writes_the_setting_at_once(self):
        program, window = self.start(note=b"x", setting=b"0\r\n")
        self.assertFalse(self.ticked(window))
        for expected in (b"1\r\n", b"0\r\n", b"1\r\n"):
            self.click_check_box(window)
            poll_until(lambda: self.read(SETTING) == expected, 5, message=f"{expected!r} in the setting")
            self.assertEqual(self.ticked(window), expected == b"1\r\n")
        self.assertEqual(self.read(NOTE), b"x")
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(self.snapshot(), {NOTE: b"x", SETTING: b"1\r\n"})

    def test_clicking_creates_a_missing_setting_file(self):
        self.files(note=b"x", setting=None)
        program = self.launch()
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["File not found."])
        self.close_box(box)
        window = self.main_window(program)
        self.assertEqual(self.snapshot(), {NOTE: b"x"})
        self.click_check_box(window)
        poll_until(lambda: self.snapshot().get(SETTING) == b"1\r\n", 5, message="the setting file")

    def test_read_only_setting_refuses_the_tick(self):
        # No write bit means read-only for root too: the program's own check must refuse.
        program, window = self.start(note=b"x", setting=b"0\r\n")
        os.chmod(os.path.join(self.dir, SETTING), 0o444)
        before = self.snapshot()
        self.click_check_box(window)
        box = self.wait_box(program)
        self.assert_box_says(program, box, ["File access denied."])
        self.close_box(box)
        # The box keeps its new state; the file stays as it was.
        self.assertTrue(self.ticked(window))
        self.assertEqual(self.snapshot(), before)
        self.assertIsNone(program.poll())
        self.x.click(window, centre(OK_BUTTON))
        self.assertEqual(program.wait(WINDOW_TIMEOUT), 0)
        self.assertEqual(self.snapshot(), before)
