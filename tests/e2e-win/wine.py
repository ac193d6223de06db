# SPDX-License-Identifier: MIT
"""Windows programs under wine, each test case in a wine prefix of its own.

Every wine process writes to files, never to the test's own pipes: wine's helper processes
(wineserver, services, explorer) inherit them and would keep them open after the program ends.
The display, window manager and the person at the keyboard come from the Linux suite
(tests/e2e/xsession.py)."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))

from processes import end_group  # noqa: E402  (tests/e2e, found through the path above)


@dataclass
class Result:
    code: int
    out: str
    err: str


class Prefix:
    """A wine prefix made fresh for one case and removed after it, with its own wineserver."""

    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="kavorin-wine-"))
        self.path = self.folder / "prefix"

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(WINEPREFIX=str(self.path), WINEARCH="win64", WINEDEBUG="-all",
                   # No Mono or Gecko: nothing here uses them, and their installers would ask.
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        return env

    def start(self, base_env=None):
        with open(self.folder / "wineboot.log", "wb") as log:
            code = subprocess.run(["wineboot", "-i"], env=self.env(base_env), stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, timeout=180, check=False).returncode
        if code != 0:
            raise RuntimeError("wineboot failed: " + (self.folder / "wineboot.log").read_text(errors="replace"))
        return self

    def stop(self):
        with open(self.folder / "wineserver.log", "ab") as log:
            for args in (["wineserver", "-k"], ["wineserver", "-w"]):
                subprocess.run(args, env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               timeout=60, check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def run(self, args, timeout=120, cwd=None, base_env=None):
        """Runs a Windows program (a path, or a name wine finds) to its end."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(["wine", *map(str, args)], env=self.env(base_env), stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout, cwd=cwd, check=False).returncode
            out.seek(0)
            err.seek(0)
            return Result(code, out.read().decode(errors="replace"), err.read().decode(errors="replace"))

    def variable(self, name):
        """A Windows environment variable as the programs in the prefix see it."""
        result = self.run(["cmd", "/c", f"echo %{name}%"])
        value = result.out.strip()
        if result.code != 0 or not value or value == f"%{name}%":
            raise RuntimeError(f"no Windows variable {name}: {result.err}")
        return value

    def unix_path(self, windows_path):
        """Where a Windows path is in the Linux file system."""
        result = self.run(["winepath.exe", "-u", windows_path])
        if result.code != 0 or not result.out.strip():
            raise RuntimeError(f"winepath cannot place {windows_path}: {result.err}")
        return pathlib.Path(result.out.strip())


class WineProgram:
    """One run of a Windows program under wine in a directory, on a session's display; the same
    calls as tests/e2e's Program, so XSession.wait_window can watch it."""

    def __init__(self, prefix, session, exe, directory, args=()):
        self.prefix, self.session, self.exe = prefix, session, exe
        self.directory = directory
        self.args = list(args)
        self.process = None
        self.started = self.ended = None
        self._stderr = tempfile.TemporaryFile()

    def start(self):
        self.started = time.monotonic()
        env = self.prefix.env(self.session.env() if self.session else None)
        self.process = subprocess.Popen(["wine", str(self.exe), *self.args], cwd=self.directory, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr, start_new_session=True)
        return self

    def poll(self):
        code = self.process.poll()
        if code is not None and self.ended is None:
            self.ended = time.monotonic()
        return code

    def wait(self, timeout):
        """The exit code; fails the test if the program still runs after timeout seconds."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program still runs after {timeout} s") from None
        if self.ended is None:
            self.ended = time.monotonic()
        return code

    def stderr_text(self):
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def stop(self):
        if self.process is not None:
            end_group(self.process, grace=0.5)
        self._stderr.close()


def wait_until(condition, timeout, step=0.2):
    """Polls condition until it holds or timeout seconds pass; its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)
