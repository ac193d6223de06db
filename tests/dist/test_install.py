# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""`cmake --install` lays down a tree that the desktop's own validators accept."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import layout

BUILD_DIR = os.environ["KAVORINLUMEX_BUILD_DIR"]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
    return keys


def render_manual_page(path, width=80):
    """The page as man shows it, and what groff complained about on the way."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width))
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", path], env=environment)
    return result.returncode, result.stdout, result.stderr


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-install-")
        # Under usr/, as a system would hold it, so that AppStream can check the tree as a whole.
        cls.prefix = os.path.join(cls.scratch.name, "usr")
        result = run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix])
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_in_its_place_and_nothing_else(self):
        installed = set()
        for folder, _, files in os.walk(self.prefix):
            for name in files:
                installed.add(os.path.relpath(os.path.join(folder, name), self.prefix))
        self.assertEqual(installed - layout.FILES, set(), "installed but not expected")
        self.assertEqual(layout.FILES - installed, set(), "expected but not installed")
        for program in layout.PROGRAMS:
            self.assertTrue(os.access(self.path(program), os.X_OK), f"{program} is not executable")

    def test_desktop_entry(self):
        path = self.path(layout.DESKTOP_ENTRY)
        result = run(["desktop-file-validate", path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        keys = desktop_entry(path)
        # The window's WM_CLASS is "kavorinlumex", "KavorinLumex"; the desktop matches the class.
        # TryExec: a copy of the entry (in autostart, or with a Path= line) is skipped once the
        # program is gone.
        expected = {"Type": "Application", "TryExec": "kavorinlumex", "Exec": "kavorinlumex", "Icon": "kavorinlumex",
                    "Categories": "Utility;", "StartupNotify": "true",
                    "StartupWMClass": "KavorinLumex", "Terminal": "false"}
        self.assertEqual({key: keys.get(key) for key in expected}, expected)
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            for localised in (key, f"{key}[cs]"):
                self.assertTrue(keys.get(localised), f"{localised} missing")
        self.assertNotEqual(keys["Comment"], keys["Comment[cs]"])

    def test_metainfo(self):
        path = self.path(layout.METAINFO)
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The metadata together with the desktop entry and the icons it names.
        result = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", self.scratch.name])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ElementTree.parse(path).getroot()
        language = "{http://www.w3.org/XML/1998/namespace}lang"
        launchable = root.find("launchable")
        self.assertEqual((launchable.get("type"), launchable.text),
                         ("desktop-id", os.path.basename(layout.DESKTOP_ENTRY)))
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.findtext("metadata_license"), "MIT")
        for element in ("summary", "description/p"):
            languages = {node.get(language) for node in root.findall(element)}
            self.assertEqual(languages, {None, "cs"}, element)
        self.assertIsNotNone(root.find("content_rating"))
        self.assertIsNotNone(root.find("screenshots/screenshot/image"))

    def test_icons_are_drawn_at_their_size(self):
        for size, relative in zip(layout.ICON_SIZES, layout.PNG_ICONS):
            with self.subTest(size=size), open(self.path(relative), "rb") as png:
                header = png.read(26)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                width, height, depth, colour = struct.unpack(">IIBB", header[16:26])
                self.assertEqual((width, height), (size, size))
                self.assertEqual(colour, 6, "RGBA, so that the icon sits on any background")
        svg = ElementTree.parse(self.path(layout.SVG_ICON)).getroot()
        box = [float(number) for number in svg.get("viewBox").split()]
        self.assertEqual(box[2], box[3], "the scalable icon is square")

    def test_manual_pages_render_and_explain_every_message(self):
        for relative in layout.MANUAL_PAGES:
            with self.subTest(page=relative):
                code, text, complaints = render_manual_page(self.path(relative))
                self.assertEqual((code, complaints), (0, ""))
                self.assertRegex(text, r"^KAVORINLUMEX")
                if relative.endswith("/kavorinlumex.1.gz"):
                    # Undo the line breaks and the hyphenation of the rendering.
                    plain = re.sub(r".\x08", "", text)
                    plain = re.sub(r"\u2010\s+", "", plain)
                    plain = re.sub(r"-\n\s*", "-", plain)
                    plain = re.sub(r"\s+", " ", plain)
                    for message in layout.MESSAGES:
                        self.assertIn(message, plain)
                    for name in ("kavor_l.dat", "Kavor_l.vyp", "Windows-1250", "CR LF"):
                        self.assertIn(name, plain)

    def test_names_are_never_hyphenated(self):
        # A name broken at a line's end carries groff's U+2010 into what is copied from it.
        for relative in layout.MANUAL_PAGES:
            for width in range(40, 81, 4):
                with self.subTest(page=relative, width=width):
                    code, text, complaints = render_manual_page(self.path(relative), width)
                    self.assertEqual((code, complaints), (0, ""))
                    plain = re.sub(r".\x08", "", text)
                    for broken in re.finditer(r"(\S+)\u2010\n\s*(\S+)", plain):
                        word = broken.group(1) + broken.group(2)
                        self.assertNotRegex(word, r"[_/$~]|\w\.\w|kavorinlumex", f"hyphenated: {broken.group(0)!r}")


if __name__ == "__main__":
    unittest.main()
