# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""The README's scripts in a checkout under "~/Moje projekty/…", and the install into ~/.local
with its removal, in a home folder of the test's own."""

import os
import re
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import binaries
import checkout
import layout

README = os.path.join(checkout.SOURCE_DIR, "README.md")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def tree(root, leave_out=()):
    """Every folder and file under ROOT with its type and permissions, and each file's bytes;
    the top-level names leave_out left out."""
    found = {}
    for folder, folders, files in os.walk(root):
        if folder == root:
            folders[:] = [name for name in folders if name not in leave_out]
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            content = None
            if stat.S_ISREG(status.st_mode):
                with open(path, "rb") as data:
                    content = data.read()
            found[os.path.relpath(path, root)] = (stat.S_IFMT(status.st_mode), stat.S_IMODE(status.st_mode), content)
    return found


def readme_commands(section):
    """The commands of a README section's code blocks, one a line."""
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    body = text.split(f"\n## {section}\n", 1)[1].split("\n## ", 1)[0]
    return [line[4:] for line in body.splitlines() if line.startswith("    ")]


class Anywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="kavorinlumex-anywhere-")
        cls.home = os.path.join(cls.scratch.name, "home")
        cls.sources = checkout.copy_checkout(cls.home)
        cls.environment = dict(os.environ, HOME=cls.home)
        # The install from source's build, which each removal test installs anew.
        built = run(["scripts/release-build.sh", "build-release"], cwd=cls.sources, env=cls.environment)
        if built.returncode != 0:
            raise AssertionError(f"scripts/release-build.sh failed:\n{built.stderr[-4000:]}")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def script(self, *command, **kwargs):
        result = run(list(command), cwd=self.sources, env=kwargs.pop("env", self.environment), **kwargs)
        self.assertEqual(result.returncode, 0, f"{command}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
        return result

    def test_install_into_local_and_remove_it_again(self):
        local = os.path.join(self.home, ".local")
        # What a home already holds: a menu entry of another program, a folder the install
        # fills too, an empty folder of its own. The removal keeps each of them.
        applications = os.path.join(local, "share", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "other.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other\n")
        os.makedirs(os.path.join(local, "share", "man"))
        # The checkout lies in the home folder too; what the build makes there is no matter here.
        before = tree(self.home, leave_out=checkout.ODD_FOLDERS[:1])

        # The README's commands, run from the checkout (the build is there already).
        self.script("scripts/release-build.sh", "build-release")
        for _ in range(2):
            self.script("cmake", "--install", "build-release", "--strip", "--prefix", local)
        installed = {path for path, (kind, _, _) in tree(local).items() if kind == stat.S_IFREG}
        self.assertEqual(installed - {os.path.join("share", "applications", "other.desktop")}, set(layout.FILES))
        binaries.assert_hardened_and_stripped(self, os.path.join(local, "bin", "kavorinlumex"))

        # With ~/.local/bin on PATH, as the README says, man finds the pages beside it.
        path = dict(self.environment, PATH=os.path.join(local, "bin") + os.pathsep + os.environ["PATH"],
                    LC_ALL="C.UTF-8")
        path.pop("MANPATH", None)
        for language, page in (("en", "share/man/man1/kavorinlumex.1.gz"), ("cs", "share/man/cs/man1/kavorinlumex.1.gz")):
            with self.subTest(manual=language):
                found = run(["man", "-L", language, "-w", "kavorinlumex"], env=path)
                self.assertEqual(found.stdout.strip(), os.path.join(local, page), found.stderr)

        # The README's Path= line, run twice: one Path= key, which the validator accepts.
        entry = os.path.join(applications, "kavorinlumex.desktop")
        recipe = [line for line in readme_commands("Where the note is") if "Path=" in line]
        self.assertEqual(len(recipe), 1, recipe)
        for _ in range(2):
            self.script("sh", "-c", recipe[0])
        with open(entry, encoding="utf-8") as text:
            paths = [line for line in text.read().splitlines() if line.startswith("Path")]
        self.assertEqual(paths, [f"Path={self.home}/Documents/notes"])
        validated = run(["desktop-file-validate", entry])
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))

        # The README's removal.
        removal = [line for line in readme_commands("Install") if "uninstall" in line]
        self.assertEqual(removal, ["sh build-release/uninstall.sh"])
        result = self.script("sh", "-c", removal[0])
        self.assertEqual(result.stderr, "")
        self.assertEqual(tree(self.home, leave_out=checkout.ODD_FOLDERS[:1]), before)

    def test_removal_keeps_a_folder_that_holds_something_else(self):
        prefix = os.path.join(self.scratch.name, "prefix")
        self.script("cmake", "--install", "build-release", "--prefix", prefix)
        kept = os.path.join(prefix, "share", "metainfo", "another.metainfo.xml")
        with open(kept, "w") as other:
            other.write("<component/>\n")
        result = run(["sh", "build-release/uninstall.sh"], cwd=self.sources)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"kept {os.path.dirname(kept)}", result.stderr)
        self.assertEqual([os.path.relpath(os.path.join(folder, name), prefix)
                          for folder, _, files in os.walk(prefix) for name in files],
                         [os.path.relpath(kept, prefix)])

    def test_removal_of_a_staged_install_stays_in_the_stage(self):
        # The manifest names the files without DESTDIR: the removal must not reach for /usr.
        stage = os.path.join(self.scratch.name, "stage")
        installed = run(["cmake", "--install", "build-release", "--prefix", "/usr"], cwd=self.sources,
                        env=dict(self.environment, DESTDIR=stage))
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertTrue(os.path.isfile(os.path.join(stage, "usr", "bin", "kavorinlumex")))
        self.script("sh", "build-release/uninstall.sh")
        self.assertFalse(os.path.exists(stage), sorted(tree(stage)) if os.path.exists(stage) else None)

    def test_run_starts_the_program_built_there(self):
        process = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "scripts/run.sh"],
                                   cwd=self.sources, env=self.environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        program = os.path.join(self.sources, "build", "src", "app", "kavorinlumex")
        # The build takes its time; then the program runs from the checkout's own build.
        deadline = time.monotonic() + 900
        started = None
        while started is None and time.monotonic() < deadline and process.poll() is None:
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == program:
                        started = int(pid)
                except OSError:
                    pass
            time.sleep(0.5)
        self.assertIsNotNone(started, process.poll() is not None and process.communicate())
        with open(f"/proc/{started}/cmdline", "rb") as line:
            self.assertTrue(line.read().startswith(os.fsencode(program)))
        folder = os.readlink(f"/proc/{started}/cwd")
        time.sleep(2)
        os.kill(started, signal.SIGTERM)
        stdout, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, stdout + stderr)
        self.assertIn(f"Working directory (removed when the program ends): {folder}", stdout)
        self.assertFalse(os.path.exists(folder))

    def test_fuzz_runs_there(self):
        result = self.script("scripts/fuzz.sh", "1")
        self.assertEqual(len(re.findall(r"^fuzz_\w+: \d+ inputs in 1 s, no failure", result.stdout, re.M)), 3,
                         result.stdout)

    def test_windows_build_and_its_tests_under_wine_there(self):
        result = self.script("scripts/build-windows.sh")
        made = result.stdout.splitlines()
        self.assertEqual(len(made), 3, made)
        for path in made:
            self.assertTrue(path.startswith(self.sources + os.sep), path)
            self.assertTrue(os.path.isfile(path), path)
        tests = self.script("scripts/wine-run.sh", os.path.join("build-win", "tests", "core", "tst_core.exe"))
        self.assertIn("Status: SUCCESS!", tests.stdout)


if __name__ == "__main__":
    unittest.main()
