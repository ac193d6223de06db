# SPDX-License-Identifier: MIT
"""Windows programs under wine, for tests that scripts/wine-run.sh --within starts in a prefix of
their own (WINEPREFIX). Every wine process writes to files, never to the test's own pipes: wine's
helper processes inherit them and would keep them open after the test ends."""

import os
import pathlib
import subprocess
import tempfile
import time
from dataclasses import dataclass


@dataclass
class Result:
    code: int
    out: str
    err: str


def run(args, timeout=120, cwd=None):
    """Runs a Windows program (a path or a name wine finds) to its end."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(["wine", *map(str, args)], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=timeout, cwd=cwd, check=False).returncode
        out.seek(0)
        err.seek(0)
        return Result(code, out.read().decode(errors="replace"), err.read().decode(errors="replace"))


def variable(name):
    """A Windows environment variable as the programs in the prefix see it."""
    result = run(["cmd", "/c", f"echo %{name}%"])
    value = result.out.strip()
    if result.code != 0 or not value or value == f"%{name}%":
        raise RuntimeError(f"no Windows variable {name}: {result.err}")
    return value


def unix_path(windows_path):
    """Where a Windows path is in the Linux file system."""
    result = run(["winepath.exe", "-u", windows_path])
    if result.code != 0 or not result.out.strip():
        raise RuntimeError(f"winepath cannot place {windows_path}: {result.err}")
    return pathlib.Path(result.out.strip())


def wait_until(condition, timeout, step=0.2):
    """Polls condition until it holds or timeout seconds pass; its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def prefix():
    return pathlib.Path(os.environ["WINEPREFIX"])
