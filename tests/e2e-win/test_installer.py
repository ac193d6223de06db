# SPDX-License-Identifier: MIT
"""The installer under wine: a silent install puts the program into Program Files with a
Start-menu shortcut that starts it in a folder of the user's own; the uninstaller takes away all
but that folder, which holds the user's note.
Run: python3 -m unittest -v test_installer, with KAVORIN_INSTALLER and KAVORIN_EXE naming the
installer and the program it should install."""

import os
import pathlib
import unittest

import wine

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KavorinLumex"


class Installer(unittest.TestCase):
    def setUp(self):
        self.prefix = wine.Prefix().start()
        self.addCleanup(self.prefix.stop)

    def registered(self):
        return self.prefix.run(["reg", "query", UNINSTALL_KEY, "/v", "UninstallString"]).code == 0

    def test_install_then_uninstall(self):
        installer = pathlib.Path(os.environ["KAVORIN_INSTALLER"])
        program = pathlib.Path(os.environ["KAVORIN_EXE"])

        result = self.prefix.run([installer, "/S"])
        self.assertEqual(result.code, 0, result.err)

        folder = self.prefix.variable("ProgramW6432") + r"\KavorinLumex"
        installed = self.prefix.unix_path(folder)
        self.assertEqual((installed / "kavorinlumex.exe").read_bytes(), program.read_bytes())
        self.assertTrue((installed / "uninstall.exe").is_file())
        self.assertTrue(self.registered(), "no entry among the installed programs")

        user_folder = self.prefix.variable("APPDATA") + r"\KavorinLumex"
        self.assertTrue(self.prefix.unix_path(user_folder).is_dir(), f"the installer made no {user_folder}")
        start_menu = self.prefix.variable("APPDATA") + r"\Microsoft\Windows\Start Menu\Programs"
        shortcut = self.prefix.unix_path(start_menu) / "KavorinLumex.lnk"
        self.assertTrue(shortcut.is_file(), f"no shortcut in {start_menu}")
        link = shortcut.read_bytes()
        # The working folder is stored as UTF-16 text in the link.
        self.assertTrue(user_folder.encode("utf-16-le") in link, f"the shortcut does not start in {user_folder}")

        note = self.prefix.unix_path(user_folder) / "kavor_l.dat"
        note.write_bytes(b"the user's note\r\n")

        result = self.prefix.run([installed / "uninstall.exe", "/S"])
        self.assertEqual(result.code, 0, result.err)
        # The uninstaller copies itself away and goes on from there: it has ended when the folder
        # it removes is gone.
        wine.poll_until(lambda: not installed.exists(), timeout=60, interval=0.2,
                        message=f"the uninstaller to remove {installed}")
        self.assertFalse(shortcut.exists(), "the shortcut stays")
        self.assertFalse(self.registered(), "the entry among the installed programs stays")
        self.assertEqual(note.read_bytes(), b"the user's note\r\n")


if __name__ == "__main__":
    unittest.main()
