# SPDX-License-Identifier: MIT
"""A hostile neighbour: another user who shares a folder with the user puts links and hard links
in place of the note and the setting file, before start, after the load and while armed, with the
system's link protection on and off. Nothing outside the folder is ever written, and a refused
link is the step's own error box. Needs root: it acts as another user and switches the system's
protection."""

import contextlib
import os
import subprocess
import sys
import unittest
from pathlib import Path

from harness import (BOX_TITLE, CHECK_BOX_INDICATOR, MEMO, NOTE, SAVE_BUTTON, SETTING, WINDOW_TIMEOUT,
                     E2ETestCase, centre, poll_until)
from processes import Program

# The others need no account: the kernel takes any number as a user's id.
NEIGHBOUR = 4242
KEEPER = 4343
SHARED_GROUP = 4242
# The user as an ordinary user: in the shared group, with a group of their own the neighbour is not in.
USER = 4545
USER_GROUP = 4545
OTHER_GROUP = 4646
PROTECTION = ("/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_hardlinks")
# Root's own file beside the folder; read as the setting file it would arm the auto-close.
VICTIM_BYTES = b"1 secret\r\n"
# The tick comes ten seconds after the window; on a loaded machine give it more.
TICK_TIMEOUT = 25.0

FOLDERS = {
    # like /tmp: anyone creates files, only a file's owner removes them
    "sticky": (0, 0, 0o1777),
    # the keeper's, in the group the neighbour is in: no sticky bit, the kernel guards nothing
    "group": (KEEPER, SHARED_GROUP, 0o2775),
    # the same, open to all
    "setgid": (KEEPER, SHARED_GROUP, 0o2777),
    # the user's own, nobody else writes in it
    "own": (USER, USER_GROUP, 0o755),
}


class OrdinaryUserProgram(Program):
    """The program run by the ordinary user, not root: the program's own checks and the kernel's
    see who that is. The X server takes any local client."""

    def _prepare_child(self):
        super()._prepare_child()
        os.setgroups([USER_GROUP, SHARED_GROUP])
        os.setgid(USER_GROUP)
        os.setuid(USER)


@contextlib.contextmanager
def link_protection(on):
    """The kernel's protected_symlinks and protected_hardlinks both on or off, then as before.
    A guard process puts them back when this block ends, or when this runner dies in it."""
    previous = [Path(path).read_text().strip() for path in PROTECTION]
    restore = "; ".join(f'echo {value} > {path}' for path, value in zip(PROTECTION, previous))
    guard = subprocess.Popen(["/bin/sh", "-c", f"cat >/dev/null; {restore}"], stdin=subprocess.PIPE,
                             start_new_session=True)
    try:
        for path in PROTECTION:
            Path(path).write_text("1" if on else "0")
        yield
    finally:
        guard.stdin.close()
        guard.wait()


class NeighbourTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root: acts as another user and switches the system's link protection")
        super().setUpClass()

    def shared_folder(self, kind):
        """The folder of this kind in the scratch directory becomes the program's; the victim
        lies beside it. In a sticky folder the neighbour can swap only files of their own, so
        there the start files are the neighbour's, open to all."""
        owner, group, mode = FOLDERS[kind]
        os.chmod(self.dir, 0o711)  # the neighbour passes through, reads nothing
        self.victim = os.path.join(self.dir, "victim")
        Path(self.victim).write_bytes(VICTIM_BYTES)
        os.chmod(self.victim, 0o600)
        folder = os.path.join(self.dir, "shared")
        os.mkdir(folder)
        os.chown(folder, owner, group)
        os.chmod(folder, mode)
        self.dir = folder
        self.kind = kind

    def start_files(self, setting=b"0\r\n"):
        self.files(note=b"note\r\n", setting=setting)
        if self.kind == "sticky":
            for name in (NOTE, SETTING):
                path = os.path.join(self.dir, name)
                os.chown(path, NEIGHBOUR, SHARED_GROUP)
                os.chmod(path, 0o666)

    def neighbour_plants(self, name, hard=False):
        """The neighbour puts a link to the victim in place of the name: a symbolic link made
        beside it and renamed over it; a hard link on the freed name, as a sticky folder lets
        nobody rename another's file, the linked one included."""
        if hard:
            code = "import os, sys; os.remove(sys.argv[2]); os.link(sys.argv[1], sys.argv[2])"
        else:
            code = "import os, sys; os.symlink(sys.argv[1], sys.argv[2] + '~'); os.rename(sys.argv[2] + '~', sys.argv[2])"
        subprocess.run([sys.executable, "-c", code, self.victim, name], cwd=self.dir, check=True,
                       user=NEIGHBOUR, group=SHARED_GROUP, extra_groups=[])

    def launch_as_user(self):
        program = OrdinaryUserProgram(self.x, self.dir)
        self.addCleanup(program.stop)
        self._programs.append(program)
        return program.start()

    def neighbour_swaps_in_own_file(self, name):
        """The neighbour's own file, open to all and with one name, takes the name in one step."""
        code = ("import os, sys; fd = os.open(sys.argv[1] + '~', os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666); "
                "os.write(fd, b\"the neighbour's\\r\\n\"); os.fchmod(fd, 0o666); os.close(fd); "
                "os.rename(sys.argv[1] + '~', sys.argv[1])")
        subprocess.run([sys.executable, "-c", code, name], cwd=self.dir, check=True,
                       user=NEIGHBOUR, group=SHARED_GROUP, extra_groups=[])

    def file_state(self, name):
        path = os.path.join(self.dir, name)
        status = os.lstat(path)
        return status.st_ino, status.st_uid, status.st_gid, status.st_mode, Path(path).read_bytes()

    def victim_state(self):
        status = os.lstat(self.victim)
        return status.st_ino, status.st_uid, status.st_gid, status.st_mode, Path(self.victim).read_bytes()

    def answer_box(self, program, text):
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), text)
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)

    def test_a_planted_link_is_refused_at_start(self):
        cases = [
            (NOTE, "sticky", True, "Cannot open file kavor_l.dat."),
            (NOTE, "sticky", False, "Cannot open file kavor_l.dat."),
            (SETTING, "group", True, "File access denied."),
            (SETTING, "group", False, "File access denied."),
        ]
        for name, kind, protection, message in cases:
            with self.case(file=name, folder=kind, protection=protection), link_protection(protection):
                self.shared_folder(kind)
                self.start_files()
                self.neighbour_plants(name)
                untouched = self.victim_state()
                program = self.launch()
                self.answer_box(program, message)
                window = self.main_window(program)
                self.assertFalse(self.ticked(window), "the victim armed the auto-close")
                if name == NOTE:
                    self.assertEqual(self.memo_text(window), "Memo1\n")
                self.assertEqual(self.victim_state(), untouched)

    def test_a_link_swapped_in_after_the_load_is_not_written_through(self):
        for kind, protection in (("sticky", True), ("sticky", False), ("group", True)):
            with self.case(folder=kind, protection=protection), link_protection(protection):
                self.shared_folder(kind)
                self.start_files()
                untouched = self.victim_state()
                program = self.launch()
                window = self.main_window(program)
                self.enter_edit_mode(window)
                self.x.click(window, centre(MEMO))
                self.x.key("ctrl+a")
                self.x.type("typed")
                self.neighbour_plants(NOTE)
                self.x.click(window, centre(SAVE_BUTTON))
                # Either the name is replaced with the note, or the save fails and keeps the edit.
                poll_until(lambda: self.x.windows(BOX_TITLE) or not self.banner_shown(window), WINDOW_TIMEOUT,
                           message="the save to end")
                self.assertEqual(self.victim_state(), untouched)
                if self.x.windows(BOX_TITLE):
                    self.answer_box(program, "Cannot create file kavor_l.dat.")
                    self.assertTrue(self.banner_shown(window), "the failed save left edit mode")
                else:
                    self.assertFalse(os.path.islink(os.path.join(self.dir, NOTE)), "the link is still there")
                    self.assertEqual(self.read(NOTE), b"typed")

    def test_an_armed_setting_file_swapped_for_a_link_is_refused_at_the_tick(self):
        for kind, protection in (("sticky", False), ("group", True)):
            with self.case(folder=kind, protection=protection), link_protection(protection):
                self.shared_folder(kind)
                self.start_files(setting=b"1\r\n")
                untouched = self.victim_state()
                program = self.launch()
                window = self.main_window(program)
                self.assertTrue(self.ticked(window))
                self.neighbour_plants(SETTING)
                poll_until(lambda: self.x.windows(BOX_TITLE) or program.poll() is not None, TICK_TIMEOUT,
                           message="the tick")
                self.assertEqual(self.victim_state(), untouched)
                self.assertIsNone(program.poll(), "the refused tick ended the program")
                self.assertEqual(self.x.message_box_text(self.wait_box(program)), "File access denied.")

    def test_a_hard_linked_setting_file_is_refused(self):
        # The kernel lets the neighbour link a file they cannot write only with its protection off.
        with link_protection(False):
            self.shared_folder("sticky")
            self.start_files()
            self.neighbour_plants(SETTING, hard=True)
            untouched = self.victim_state()
            program = self.launch()
            self.answer_box(program, "File access denied.")
            window = self.main_window(program)
            self.assertFalse(self.ticked(window), "the victim armed the auto-close")
            self.x.click(window, (CHECK_BOX_INDICATOR[0] + 7, CHECK_BOX_INDICATOR[1] + 8))
            self.answer_box(program, "File access denied.")
            self.assertEqual(self.victim_state(), untouched)

    def test_an_ordinary_users_save_goes_only_into_the_note_that_was_loaded(self):
        """The user, no root, edits a note a new file cannot stand in for (a colleague's, or the
        user's own in a group they are not in): the save rewrites it in place. A hard link to a file
        the user may write and the neighbour may not, or the neighbour's own file open to all, put at
        the name between the load and the save, is never written: the save replaces the name with a
        new file of the note's access, or fails with its box and keeps the edit."""
        cases = [
            # folder, whose note, what the neighbour swaps in, the kernel's link protection
            ("setgid", "colleague's", None, True),
            ("setgid", "colleague's", "hard link", False),
            ("setgid", "colleague's", "own file", True),
            ("setgid", "user's", "own file", True),
            ("sticky", "neighbour's", "hard link", False),
            ("own", "foreign group", None, True),
        ]
        for kind, whose, swap, protection in cases:
            with self.case(folder=kind, note=whose, swap=swap, protection=protection), link_protection(protection):
                self.shared_folder(kind)
                os.chown(self.victim, 0, USER_GROUP)  # a third user's file, open to the user's group
                os.chmod(self.victim, 0o660)
                owner, group, mode = {"colleague's": (KEEPER, SHARED_GROUP, 0o660),
                                      "neighbour's": (NEIGHBOUR, SHARED_GROUP, 0o666),
                                      "user's": (USER, USER_GROUP, 0o600),
                                      "foreign group": (USER, OTHER_GROUP, 0o640)}[whose]
                self.files(note=b"note\r\n", setting=b"0\r\n")
                os.chown(os.path.join(self.dir, SETTING), USER, USER_GROUP)
                os.chown(os.path.join(self.dir, NOTE), owner, group)
                os.chmod(os.path.join(self.dir, NOTE), mode)
                note_inode = os.lstat(os.path.join(self.dir, NOTE)).st_ino
                untouched = self.victim_state()
                program = self.launch_as_user()
                window = self.main_window(program)
                self.enter_edit_mode(window)
                self.x.click(window, centre(MEMO))
                self.x.key("ctrl+a")
                self.x.type("typed")
                if swap == "hard link":
                    self.neighbour_plants(NOTE, hard=True)
                elif swap == "own file":
                    self.neighbour_swaps_in_own_file(NOTE)
                swapped = self.file_state(NOTE)
                self.x.click(window, centre(SAVE_BUTTON))
                poll_until(lambda: self.x.windows(BOX_TITLE) or not self.banner_shown(window), WINDOW_TIMEOUT,
                           message="the save to end")
                self.assertEqual(self.victim_state(), untouched)
                status = os.lstat(os.path.join(self.dir, NOTE))
                if swap is None:
                    self.assertEqual(self.x.windows(BOX_TITLE), [], "the save failed")
                    self.assertEqual(self.read(NOTE), b"typed")
                    self.assertEqual((status.st_ino, status.st_uid, status.st_gid, status.st_mode & 0o7777),
                                     (note_inode, owner, group, mode), "not rewritten in place")
                elif self.x.windows(BOX_TITLE):
                    self.answer_box(program, "Cannot create file kavor_l.dat.")
                    self.assertTrue(self.banner_shown(window), "the failed save left edit mode")
                    self.assertEqual(self.file_state(NOTE), swapped)
                else:
                    self.assertEqual(self.read(NOTE), b"typed")
                    self.assertNotEqual(status.st_ino, swapped[0], "written into the file that took the name")
                    self.assertEqual((status.st_uid, status.st_mode & 0o7777), (owner, mode))
                self.assertEqual([name for name in os.listdir(self.dir) if name not in (NOTE, SETTING)], [])


if __name__ == "__main__":
    unittest.main()
