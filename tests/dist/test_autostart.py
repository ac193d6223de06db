# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""kavorinlumex-autostart writes and removes the log-in entry in a scratch home folder."""

import os
import shutil
import subprocess
import tempfile
import unittest

HELPER = os.path.join(os.environ["KAVORINLUMEX_SOURCE_DIR"], "dist", "kavorinlumex-autostart")


def unescape(value):
    """A desktop entry's string value as a reader of the entry gets it."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    result, index = [], 0
    while index < len(value):
        if value[index] == "\\" and index + 1 < len(value) and value[index + 1] in escapes:
            result.append(escapes[value[index + 1]])
            index += 2
        else:
            result.append(value[index])
            index += 1
    return "".join(result)


def entry_keys(path):
    with open(path, encoding="utf-8") as entry:
        lines = entry.read().split("\n")
    # A strict reader: blanks around the value are not part of it.
    return {key.strip(): value.strip(" ") for key, value in
            (line.split("=", 1) for line in lines if "=" in line)}


class Autostart(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-autostart-")
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.environment = {"HOME": self.home, "PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}
        self.entry = os.path.join(self.home, ".config", "autostart", "kavorinlumex.desktop")

    def helper(self, *arguments, cwd=None, **environment):
        variables = {name: value for name, value in dict(self.environment, **environment).items()
                     if value is not None}
        return subprocess.run(["sh", HELPER, *arguments], capture_output=True, text=True,
                              cwd=cwd or self.root, env=variables)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        return path

    def test_entry_starts_the_program_in_the_folder(self):
        # Names that a careless writer of the entry would turn into another folder.
        names = {
            "plain": "notes",
            "blanks": "my notes",
            "trailing blank": "notes ",
            "backslashes": "a\\\\b\\",
            "escape look-alike": "a\\sb\\n",
            "tab": "a\tb",
            "newline": "a\nb",
            "carriage return": "a\rb",
            "Czech": "Poznámky",
            "quotes and dollar": "it's \"$HOME\" %f",
            "equals": "a=b",
        }
        for row, name in names.items():
            with self.subTest(row=row):
                folder = self.folder(name)
                result = self.helper(folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                keys = entry_keys(self.entry)
                self.assertEqual(unescape(keys["Path"]), folder)
                self.assertEqual(keys["Exec"], "kavorinlumex")
                # Desktops skip the entry once the program is gone.
                self.assertEqual(keys["TryExec"], "kavorinlumex")
                self.assertEqual(keys["Type"], "Application")
                validation = subprocess.run(["desktop-file-validate", self.entry],
                                            capture_output=True, text=True)
                self.assertEqual(validation.returncode, 0, validation.stdout)
                shutil.rmtree(folder)

    def test_relative_folder_becomes_absolute(self):
        folder = self.folder("notes")
        result = self.helper("notes", cwd=self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(unescape(entry_keys(self.entry)["Path"]), folder)

    def test_config_home(self):
        folder = self.folder("notes")
        config = os.path.join(self.root, "config")
        rows = {
            "absolute XDG_CONFIG_HOME is honoured": (config, config),
            "relative XDG_CONFIG_HOME is ignored": ("config", os.path.join(self.home, ".config")),
            "empty XDG_CONFIG_HOME is ignored": ("", os.path.join(self.home, ".config")),
        }
        for row, (value, expected) in rows.items():
            with self.subTest(row=row):
                result = self.helper(folder, XDG_CONFIG_HOME=value)
                self.assertEqual(result.returncode, 0, result.stderr)
                entry = os.path.join(expected, "autostart", "kavorinlumex.desktop")
                self.assertTrue(os.path.isfile(entry), entry)
                removed = self.helper("--remove", XDG_CONFIG_HOME=value)
                self.assertEqual(removed.returncode, 0, removed.stderr)
                self.assertFalse(os.path.exists(entry))

    def test_refuses_what_is_not_an_existing_folder(self):
        with open(os.path.join(self.root, "a file"), "w"):
            pass
        for row, argument in {"missing": "nowhere", "a file": "a file"}.items():
            with self.subTest(row=row):
                result = self.helper(argument)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{argument} is not an existing folder", result.stderr)
                self.assertFalse(os.path.exists(os.path.dirname(self.entry)))

    def test_usage_errors(self):
        self.folder("-x")
        rows = {
            "nothing": ([], None),
            "two folders": ([self.root, self.root], None),
            "remove with a folder": (["--remove", self.root], None),
            "help with a folder": (["--help", self.root], None),
            "the separator alone": (["--"], None),
            "an empty folder name": ([""], None),
            # An option is never taken for a folder, even where a folder of that name exists.
            "unknown short option": (["-x"], "unknown option -x"),
            "unknown long option": (["--folder", self.root], "unknown option --folder"),
        }
        for row, (arguments, complaint) in rows.items():
            with self.subTest(row=row):
                result = self.helper(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("Usage:", result.stderr)
                if complaint:
                    self.assertIn(complaint, result.stderr)
                self.assertFalse(os.path.exists(os.path.dirname(self.entry)))

    def test_separator_takes_a_folder_that_starts_with_a_dash(self):
        folder = self.folder("-notes")
        result = self.helper("--", "-notes")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(unescape(entry_keys(self.entry)["Path"]), folder)

    def test_messages_follow_the_locale(self):
        czech = {"usage": "Použití:", "missing": "není existující adresář", "written": "se bude spouštět"}
        english = {"usage": "Usage:", "missing": "is not an existing folder", "written": "will start at log-in"}
        rows = {
            "LANG Czech": ({"LANG": "cs_CZ.UTF-8"}, czech),
            "LC_MESSAGES Czech over LANG English": ({"LANG": "en_GB.UTF-8", "LC_MESSAGES": "cs_CZ.UTF-8"}, czech),
            "LC_ALL Czech": ({"LC_ALL": "cs_CZ.UTF-8", "LANG": "en_GB.UTF-8"}, czech),
            "LC_ALL C over LANG Czech": ({"LC_ALL": "C", "LANG": "cs_CZ.UTF-8"}, english),
            "no locale": ({}, english),
        }
        folder = self.folder("notes")
        for row, (locale, texts) in rows.items():
            with self.subTest(row=row):
                variables = dict({"LC_ALL": None}, **locale)
                self.assertIn(texts["usage"], self.helper(**variables).stderr)
                self.assertIn(texts["missing"], self.helper("nowhere", **variables).stderr)
                result = self.helper(folder, **variables)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(texts["written"], result.stdout)

    def test_rewrite_and_remove_leave_nothing_behind(self):
        first, second = self.folder("first"), self.folder("second")
        self.assertEqual(self.helper(first).returncode, 0)
        self.assertEqual(self.helper(second).returncode, 0)
        autostart = os.path.dirname(self.entry)
        self.assertEqual(os.listdir(autostart), ["kavorinlumex.desktop"])
        self.assertEqual(unescape(entry_keys(self.entry)["Path"]), second)
        self.assertEqual(oct(os.stat(self.entry).st_mode & 0o777), "0o644")
        result = self.helper("--remove")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(autostart), [])
        again = self.helper("--remove")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("no autostart entry", again.stdout)

    def test_warns_when_the_folder_holds_no_note(self):
        folder = self.folder("empty")
        self.assertIn("holds no kavor_l.dat", self.helper(folder).stderr)
        with open(os.path.join(folder, "kavor_l.dat"), "wb") as note:
            note.write(b"Nezapome\xf2\r\n")
        result = self.helper(folder)
        self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
