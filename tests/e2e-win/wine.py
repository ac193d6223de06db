# SPDX-License-Identifier: MIT
"""Windows programs run to their end under wine (the installer and what it installs), each test
case in a wine prefix made fresh for it. The program's own runs on a display are winprogram.py's.

Every wine process writes to files, never to the test's own pipes: wine's helper processes
(wineserver, services, explorer) inherit them and would keep them open after the program ends."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))

from processes import poll_until  # noqa: E402,F401  (tests/e2e, found through the path above)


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

    def launch(self, args, base_env=None):
        """Starts a Windows program and returns at once with its process; its output goes to a
        file in the prefix's folder. stop() ends it with the prefix's server."""
        with open(self.folder / "launch.log", "ab") as log:
            return subprocess.Popen(["wine", *map(str, args)], env=self.env(base_env), stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)

    def processes(self, name):
        """{pid: Linux folder it runs in} of this prefix's processes whose command line names name."""
        found = {}
        for entry in pathlib.Path("/proc").iterdir():
            try:
                if (f"WINEPREFIX={self.path}\0".encode() in (entry / "environ").read_bytes()
                        and name.lower().encode() in (entry / "cmdline").read_bytes().lower()):
                    found[int(entry.name)] = pathlib.Path(os.readlink(entry / "cwd"))
            except (OSError, ValueError):
                pass
        return found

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
