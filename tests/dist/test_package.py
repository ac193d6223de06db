# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""scripts/package.sh and dpkg-buildpackage make the same hardened Debian packages that lintian accepts."""

import filecmp
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import binaries
import checkout
import layout

SOURCE_DIR = os.environ["KAVORINLUMEX_SOURCE_DIR"]
PACKAGE_BUILD_DIR = os.environ["KAVORINLUMEX_PACKAGE_BUILD_DIR"]

# This package is not uploaded to Debian's archive, so there is no "intent to package" bug
# for its first changelog entry to close.
LINTIAN_ALLOWED = ("initial-upload-closes-no-bugs",)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), PACKAGE_BUILD_DIR])
        if result.returncode != 0:
            raise AssertionError(f"scripts/package.sh failed:\n{result.stderr[-4000:]}")
        cls.deb = result.stdout.splitlines()[-1]
        cls.dbgsym = cls.deb.replace("kavorinlumex_", "kavorinlumex-dbgsym_")
        cls.scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-deb-")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.scratch.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.strip()

    def test_last_line_names_the_package(self):
        self.assertTrue(os.path.isabs(self.deb), self.deb)
        self.assertRegex(os.path.basename(self.deb), r"^kavorinlumex_0\.6_[a-z0-9]+\.deb$")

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
        # A native package: its version is the program's.
        self.assertEqual(self.field("Version"), "0.6")
        changelog = os.path.join(self.scratch.name, "usr/share/doc/kavorinlumex/changelog.gz")
        with gzip.open(changelog, "rt", encoding="utf-8") as entries:
            # Built for Debian 12, as the README says.
            self.assertTrue(entries.readline().startswith("kavorinlumex (0.6) bookworm;"))
        summary, _, extended = self.field("Description").partition("\n")
        self.assertTrue(summary.strip())
        self.assertGreater(len(extended.splitlines()), 3, "an extended description")

    def test_lintian_is_silent_even_when_pedantic(self):
        built = os.path.dirname(self.deb)
        source = os.path.join(built, "kavorinlumex_0.6.dsc")
        changes = [name for name in os.listdir(built) if name.endswith(".changes")]
        self.assertEqual(len(changes), 1, os.listdir(built))
        for artefact in (self.deb, self.dbgsym, source, os.path.join(built, changes[0])):
            with self.subTest(artefact=os.path.basename(artefact)):
                result = run(["lintian", "--pedantic", "--fail-on", "error,warning,info,pedantic",
                              "--suppress-tags", ",".join(LINTIAN_ALLOWED), artefact])
                said = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
                self.assertEqual((result.returncode, said), (0, []), result.stderr)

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
        binaries.assert_hardened_and_stripped(self, os.path.join(self.scratch.name, "usr", "bin", "kavorinlumex"))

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
            self.assertEqual(oct(os.stat(debug).st_mode & 0o777), "0o644")
            self.assertIn(".debug_info", run(["readelf", "-SW", debug], check=True).stdout)
            # Its licence and changelog are the program's.
            self.assertEqual(os.readlink(os.path.join(unpacked, "usr/share/doc/kavorinlumex-dbgsym")), "kavorinlumex")
            # Its checksums name its files as dpkg does, relative to the root.
            with tempfile.TemporaryDirectory(prefix="kavorinlumex-dbgsym-control-") as control:
                subprocess.run(["dpkg-deb", "-e", self.dbgsym, control], check=True)
                checked = subprocess.run(["md5sum", "--check", "--strict", os.path.join(control, "md5sums")],
                                         cwd=unpacked, capture_output=True, text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def debug_file(self, unpacked):
        subprocess.run(["dpkg-deb", "-x", self.dbgsym, unpacked], check=True)
        found = [os.path.join(folder, name) for folder, _, files in os.walk(unpacked)
                 for name in files if name.endswith(".debug")]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_built_at_debians_optimisation(self):
        with tempfile.TemporaryDirectory(prefix="kavorinlumex-dbgsym-") as unpacked:
            info = run(["readelf", "--debug-dump=info", self.debug_file(unpacked)]).stdout
        # What the compiler was told, for every part of the program.
        producers = set(re.findall(r"DW_AT_producer\s*:.*?: (GNU C\+\+.*)", info))
        self.assertTrue(producers)
        for producer in producers:
            self.assertIn("-O2", producer.split())
            self.assertNotIn("-O3", producer.split())
            self.assertIn("-fstack-protector-strong", producer.split())

    def test_gdb_finds_the_functions_and_their_sources(self):
        # Both packages unpacked into one root, as apt installs them.
        with tempfile.TemporaryDirectory(prefix="kavorinlumex-gdb-") as root:
            subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
            self.debug_file(root)
            result = run(["gdb", "-batch", "-nx", "-iex", f"set debug-file-directory {root}/usr/lib/debug",
                          "-ex", "info line TForm1::BitBtn1Click", os.path.join(root, "usr/bin/kavorinlumex")])
        self.assertRegex(result.stdout, r'Line \d+ of "[^"]*unit1\.cpp"', result.stdout + result.stderr)

    def assert_same_packages(self, folder):
        for first in (self.deb, self.dbgsym):
            second = os.path.join(folder, os.path.basename(first))
            self.assertTrue(os.path.isfile(second), f"no {second}: {os.listdir(folder)}")
            self.assertTrue(filecmp.cmp(first, second, shallow=False), f"{os.path.basename(first)} differs")

    def test_two_builds_give_the_same_bytes(self):
        # The second from another checkout, whose path holds a blank and Czech letters, into a
        # folder that is not beside it, under another umask, time zone and locale.
        scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-again-")
        self.addCleanup(scratch.cleanup)
        sources = checkout.copy_checkout(scratch.name)
        output = os.path.join(scratch.name, "Balíčky – druhé sestavení")
        environment = dict(os.environ, TZ="Asia/Kathmandu", LC_ALL="C.UTF-8", LANG="cs_CZ.UTF-8")
        result = run(["sh", "-c", 'umask 077 && exec "$0" "$1"', os.path.join(sources, "scripts", "package.sh"),
                      output], env=environment)
        self.assertEqual(result.returncode, 0, result.stderr[-4000:])
        self.assertEqual(result.stdout.splitlines()[-1], os.path.join(output, os.path.basename(self.deb)))
        self.assert_same_packages(output)
        # Nothing outside the output folder: the source copy is gone, and so is nothing else.
        self.assertEqual(sorted(os.listdir(scratch.name)), sorted([checkout.ODD_FOLDERS[0], os.path.basename(output)]))
        self.assertEqual(sorted(os.listdir(output)), sorted(os.listdir(os.path.dirname(self.deb))))

    def test_dpkg_buildpackage_in_a_clean_checkout_builds_the_same_packages(self):
        scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-dpkg-buildpackage-")
        self.addCleanup(scratch.cleanup)
        sources = checkout.copy_checkout(scratch.name)
        checkout.make_repository(sources)
        # A developer's build folder, which the source package leaves out.
        os.makedirs(os.path.join(sources, "build-release"))
        with open(os.path.join(sources, "build-release", "CMakeCache.txt"), "w"):
            pass
        checked = run(["dpkg-checkbuilddeps"], cwd=sources)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        # Without the tests: what they build is not part of the packages.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count()))
        environment = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={jobs}")
        result = run(["dpkg-buildpackage", "-us", "-uc"], cwd=sources, env=environment)
        self.assertEqual(result.returncode, 0, result.stdout[-4000:] + result.stderr[-4000:])
        parent = os.path.dirname(sources)
        self.assert_same_packages(parent)
        packed = run(["tar", "-tf", os.path.join(parent, "kavorinlumex_0.6.tar.xz")], check=True).stdout.splitlines()
        self.assertIn(f"{checkout.ODD_FOLDERS[1]}/debian/control", packed)
        self.assertEqual([name for name in packed if "/build-release" in name], [])
        shutil.rmtree(os.path.join(sources, "build-release"))
        # The checkout shows no new file to git: what the build leaves in it is ignored.
        self.assertEqual(checkout.untracked(sources), set())
        # debian/rules clean takes it all away again.
        cleaned = run(["dpkg-buildpackage", "-T", "clean"], cwd=sources)
        self.assertEqual(cleaned.returncode, 0, cleaned.stderr)
        ignored = run(["git", "status", "--porcelain", "--ignored"], cwd=sources, check=True).stdout
        self.assertEqual(ignored, "")

    def test_refuses_an_output_folder_that_would_join_the_sources(self):
        scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-refuse-")
        self.addCleanup(scratch.cleanup)
        sources = checkout.copy_checkout(scratch.name)
        checkout.make_repository(sources)
        result = run([os.path.join(sources, "scripts", "package.sh"), os.path.join(sources, "packages")])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("inside the sources but not an ignored folder", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(sources, "packages")))


if __name__ == "__main__":
    unittest.main()
