# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""scripts/package.sh makes a hardened Debian package that lintian accepts."""

import filecmp
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import layout

SOURCE_DIR = os.environ["KAVORINLUMEX_SOURCE_DIR"]
PACKAGE_BUILD_DIR = os.environ["KAVORINLUMEX_PACKAGE_BUILD_DIR"]

# This package is not uploaded to Debian's archive, so there is no "intent to package" bug
# for its first changelog entry to close.
LINTIAN_SUPPRESSED = ("initial-upload-closes-no-bugs",)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), PACKAGE_BUILD_DIR])
        if result.returncode != 0:
            raise AssertionError(f"scripts/package.sh failed:\n{result.stderr[-4000:]}")
        cls.deb = result.stdout.splitlines()[-1]
        cls.dbgsym = cls.deb.replace("kavorinlumex_", "kavorinlumex-dbgsym_").replace(".deb", ".ddeb")
        cls.scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-deb-")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.scratch.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.strip()

    def test_last_line_names_the_package(self):
        self.assertTrue(os.path.isabs(self.deb), self.deb)
        self.assertRegex(os.path.basename(self.deb), r"^kavorinlumex_0\.6-1_[a-z0-9]+\.deb$")

    def test_listing_holds_the_install_tree_owned_by_root(self):
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout.splitlines()
        files = set()
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            path = path.removeprefix("./")
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", path)
            elif path.startswith("usr/bin/"):
                self.assertEqual(mode, "-rwxr-xr-x", path)
                files.add(path.removeprefix("usr/"))
            else:
                self.assertEqual(mode, "-rw-r--r--", path)
                files.add(path.removeprefix("usr/"))
        self.assertEqual(files, set(layout.FILES))

    @staticmethod
    def relations(value):
        """A relation field as a list of alternatives, each a list of package names."""
        return [[choice.strip().split(" ")[0] for choice in item.split("|")] for item in value.split(",")]

    def test_control_fields(self):
        depends = self.relations(self.field("Depends"))
        for needed in ("qt6-qpa-plugins", "libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"):
            self.assertIn([needed], depends)
        # The layout's face, from either Liberation package.
        self.assertIn(["fonts-liberation2", "fonts-liberation"], depends)
        # Without Qt's Czech texts the program runs, with those texts in English.
        self.assertNotIn(["qt6-translations-l10n"], depends)
        self.assertEqual(self.relations(self.field("Recommends")), [["qt6-translations-l10n"], ["qt6-wayland"]])
        self.assertEqual(self.field("Version"), "0.6-1")
        changelog = os.path.join(self.scratch.name, "usr/share/doc/kavorinlumex/changelog.Debian.gz")
        with gzip.open(changelog, "rt", encoding="utf-8") as entries:
            # Built for Debian 12, as the README says.
            self.assertTrue(entries.readline().startswith("kavorinlumex (0.6-1) bookworm;"))
        summary, _, extended = self.field("Description").partition("\n")
        self.assertTrue(summary.strip())
        self.assertGreater(len(extended.splitlines()), 3, "an extended description")

    def test_lintian_finds_no_error_and_no_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", "--suppress-tags",
                      ",".join(LINTIAN_SUPPRESSED), self.deb])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_install_then_remove_leaves_nothing_behind(self):
        # dpkg in a root folder of its own: the system's package database stays untouched, and
        # the dependencies, missing there, are waived.
        with tempfile.TemporaryDirectory(prefix="kavorinlumex-dpkg-root-") as root:
            database = os.path.join(root, "var", "lib", "dpkg")
            for folder in ("info", "updates", "triggers"):
                os.makedirs(os.path.join(database, folder))
            for name in ("status", "available"):
                open(os.path.join(database, name), "w").close()
            dpkg = ["dpkg", f"--root={root}"]
            installed = run(dpkg + ["--force-depends", "-i", self.deb])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assertTrue(os.path.isfile(os.path.join(root, "usr", "bin", "kavorinlumex")))
            removed = run(dpkg + ["-r", "kavorinlumex"])
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
            database_folders = {"var", os.path.join("var", "lib"), os.path.relpath(database, root)}
            left = []
            for folder, folders, files in os.walk(root):
                relative = os.path.relpath(folder, root)
                if relative == os.path.relpath(database, root):
                    folders.clear()
                    continue
                inside = [os.path.normpath(os.path.join(relative, name)) for name in folders]
                left += [name + os.sep for name in inside if name not in database_folders]
                left += [os.path.normpath(os.path.join(relative, name)) for name in files]
            self.assertEqual(left, [])
            status = run(dpkg + ["-s", "kavorinlumex"])
            self.assertNotIn("Status: install", status.stdout)

    def test_binary_is_hardened_stripped_and_without_runpath(self):
        self.assert_hardened_and_stripped(os.path.join(self.scratch.name, "usr", "bin", "kavorinlumex"))

    def assert_hardened_and_stripped(self, binary):
        header = run(["readelf", "-hW", binary], check=True).stdout
        self.assertRegex(header, r"Type:\s+DYN", "a position-independent executable")
        dynamic = run(["readelf", "-dW", binary], check=True).stdout
        self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
        self.assertRegex(dynamic, r"BIND_NOW|FLAGS_1\).*\bNOW\b")
        segments = run(["readelf", "-lW", binary], check=True).stdout
        self.assertIn("GNU_RELRO", segments)
        sections = run(["readelf", "-SW", binary], check=True).stdout
        self.assertNotIn(".symtab", sections, "stripped")
        self.assertNotIn(".debug_info", sections, "stripped")
        symbols = run(["readelf", "--dyn-syms", "-W", binary], check=True).stdout
        self.assertIn("__stack_chk_fail", symbols)
        self.assertRegex(symbols, r"__\w+_chk@", "FORTIFY_SOURCE")

    def test_debugging_information_is_in_the_dbgsym_package(self):
        binary = os.path.join(self.scratch.name, "usr", "bin", "kavorinlumex")
        notes = run(["readelf", "-nW", binary], check=True).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
        self.assertIn(".gnu_debuglink", run(["readelf", "-SW", binary], check=True).stdout)
        self.assertTrue(os.path.isfile(self.dbgsym), self.dbgsym)
        self.assertEqual(run(["dpkg-deb", "-f", self.dbgsym, "Package"], check=True).stdout.strip(),
                         "kavorinlumex-dbgsym")
        with tempfile.TemporaryDirectory(prefix="kavorinlumex-dbgsym-") as unpacked:
            subprocess.run(["dpkg-deb", "-x", self.dbgsym, unpacked], check=True)
            debug = os.path.join(unpacked, "usr/lib/debug/.build-id", build_id[:2], build_id[2:] + ".debug")
            self.assertTrue(os.path.isfile(debug), f"no {debug}")
            self.assertIn(".debug_info", run(["readelf", "-SW", debug], check=True).stdout)
            # Its checksums name its files as dpkg does, relative to the root.
            with tempfile.TemporaryDirectory(prefix="kavorinlumex-dbgsym-control-") as control:
                subprocess.run(["dpkg-deb", "-e", self.dbgsym, control], check=True)
                checked = subprocess.run(["md5sum", "--check", "--strict", os.path.join(control, "md5sums")],
                                         cwd=unpacked, capture_output=True, text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_built_at_debians_optimisation(self):
        flags = run(["grep", "-rh", "^CXX_FLAGS", os.path.join(PACKAGE_BUILD_DIR, "src", "app", "CMakeFiles",
                                                              "kavorinlumex.dir", "flags.make")], check=True).stdout
        self.assertIn("-O2", flags.split())
        self.assertNotIn("-O3", flags.split())

    def test_install_from_source_is_hardened_stripped_and_removable(self):
        # The README's install from source: the package's build, installed and stripped by CMake.
        with tempfile.TemporaryDirectory(prefix="kavorinlumex-prefix-") as prefix:
            installed = run(["cmake", "--install", PACKAGE_BUILD_DIR, "--strip", "--prefix", prefix])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assert_hardened_and_stripped(os.path.join(prefix, "bin", "kavorinlumex"))
            with open(os.path.join(PACKAGE_BUILD_DIR, "install_manifest.txt")) as manifest:
                removed = subprocess.run(["xargs", "-d", "\n", "rm", "-f", "--"], stdin=manifest,
                                         capture_output=True, text=True)
            self.assertEqual(removed.returncode, 0, removed.stderr)
            left = [os.path.join(folder, name) for folder, _, files in os.walk(prefix) for name in files]
            self.assertEqual(left, [])

    def test_two_builds_give_the_same_bytes(self):
        # A build folder beside the first: moc reaches the sources by paths relative to it.
        again = PACKAGE_BUILD_DIR.rstrip(os.sep) + "-again"
        self.addCleanup(shutil.rmtree, again, ignore_errors=True)
        result = run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), again])
        self.assertEqual(result.returncode, 0, result.stderr[-4000:])
        second = result.stdout.splitlines()[-1]
        self.assertTrue(filecmp.cmp(self.deb, second, shallow=False), "the .deb differs")
        second_dbgsym = os.path.join(os.path.dirname(second), os.path.basename(self.dbgsym))
        self.assertTrue(filecmp.cmp(self.dbgsym, second_dbgsym, shallow=False), "the -dbgsym package differs")


if __name__ == "__main__":
    unittest.main()
