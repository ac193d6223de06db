# SPDX-License-Identifier: MIT
"""Runs the Windows program under wine: a wine prefix of its own for every run, copied from one
made once, wine's output in files, and the prefix's server ended with the run."""

import contextlib
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

from processes import Program  # noqa: E402

EXE = os.environ.get("KAVORIN_WINDOWS_EXE") or str(HERE.parent.parent / "build-win" / "src" / "app" / "kavorinlumex.exe")
# The loader itself: /usr/bin/wine looks for a 32-bit wine first and warns when there is none.
WINE = os.environ.get("KAVORIN_WINE") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/bin/wineserver"

# Making a prefix takes 13 s here, copying one as hard links 0.05 s: one is made per machine and
# wine version, and every run gets a copy.
TEMPLATE_ROOT = Path(os.environ.get("KAVORIN_WINE_TEMPLATES") or Path(tempfile.gettempdir()) / f"kavorin-e2ewin-{os.getuid()}")


def wine_environment(prefix, debug):
    env = {"WINEPREFIX": str(prefix), "WINEARCH": "win64", "WINELOADER": WINE,
           # No Mono or Gecko: nothing here uses .NET or HTML, and their installers would ask.
           "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEDEBUG": debug}
    return env


def wine_version():
    return subprocess.run([WINE, "--version"], capture_output=True, text=True, timeout=60).stdout.strip()


def template_prefix():
    """The prefix every run's prefix is copied from; made on first use, under a lock, so that
    groups running in parallel make it once."""
    TEMPLATE_ROOT.mkdir(mode=0o700, parents=True, exist_ok=True)
    template = TEMPLATE_ROOT / re.sub(r"[^A-Za-z0-9.-]", "_", wine_version() or "wine")
    with open(TEMPLATE_ROOT / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (template / "system.reg").exists():
            building = Path(tempfile.mkdtemp(prefix="building-", dir=TEMPLATE_ROOT))
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            env.update(wine_environment(building / "prefix", "-all"))
            with open(building / "wineboot.log", "wb") as log:
                subprocess.run([WINE, "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=log, timeout=300, check=True)
                # Debian's wine does not read fonts-wine's folder: the faces the program names (MS
                # Sans Serif) go where Windows keeps them, so that it measures the fonts it asks for.
                for font in Path("/usr/share/wine/fonts").glob("*"):
                    shutil.copy(font, building / "prefix" / "drive_c" / "windows" / "Fonts")
                # The registry reaches the disk when the server ends.
                subprocess.run([WINESERVER, "-w"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=log, timeout=300)
            shutil.rmtree(template, ignore_errors=True)
            os.rename(building / "prefix", template)
            shutil.rmtree(building, ignore_errors=True)
    return template


def fresh_prefix(into, dpi=96):
    """A prefix of one run's own in the new directory into: the template's files as hard links,
    its registry as copies, which the run's server rewrites; the screen's density set to dpi."""
    template = template_prefix()
    shutil.copytree(template, into, symlinks=True, copy_function=os.link)
    for hive in template.glob("*.reg"):
        (into / hive.name).unlink()
        text = hive.read_text(encoding="utf-8", errors="surrogateescape")
        # Where wine keeps the density; written before its server reads the hive.
        text = text.replace('"LogPixels"=dword:00000060', f'"LogPixels"=dword:{dpi:08x}')
        (into / hive.name).write_text(text, encoding="utf-8", errors="surrogateescape")
    return into


def decode_wine_string(text):
    """The text of a wine trace's L"..." string: its escapes undone."""
    def unescape(match):
        code = match.group(1)
        simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "0": "\0"}
        if code in simple:
            return simple[code]
        return chr(int(code[1:], 16))

    return re.sub(r"\\(x[0-9a-fA-F]{2,4}|u[0-9a-fA-F]{4}|[nrt\\\"0])", unescape, text)


class WineProgram(Program):
    """One run of the Windows program under wine, in a prefix of its own.

    Wine traces the text of every message box it builds: a Win32 message box offers its text to
    neither the mouse nor the clipboard here, so that trace is how the tests read it.
    """

    def __init__(self, session, directory, args=(), rlimits=None, prefix=None):
        super().__init__(session, directory, args, rlimits)
        self.prefix = prefix
        self.exe = EXE

    def env(self):
        env = self.session.env()
        env.update(wine_environment(self.prefix, "-all,+msgbox"))
        return env

    def start(self):
        self.started = time.monotonic()
        # stderr is a file, never a pipe: wine's server and helpers inherit it and outlive the run.
        self.process = subprocess.Popen([WINE, self.exe] + self.args, cwd=self.directory, env=self.env(),
                                        stdin=subprocess.DEVNULL, stdout=self._stderr, stderr=self._stderr,
                                        start_new_session=True, preexec_fn=self._prepare_child)
        return self

    def box_texts(self):
        """The texts of the message boxes shown so far, in order."""
        return [decode_wine_string(m) for m in re.findall(r'trace:msgbox:MSGBOX_OnInit L"(.*)"', self.stderr_text())]

    def wine_messages(self):
        """Wine's own complaints, for a failure's message."""
        return "\n".join(line for line in self.stderr_text().splitlines() if ":err:" in line)[-2000:]

    def end_session(self):
        """What a log-off does: wine's session end, which asks every program's windows first."""
        subprocess.run([WINE, "wineboot", "--end-session"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def close_from_outside(self):
        """What another program's "close" does on Windows: WM_CLOSE to the program's windows."""
        subprocess.run([WINE, "taskkill", "/im", Path(self.exe).name], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def stop(self):
        super().stop()
        # The run's helpers (services, explorer ...) live on with its server until this.
        with contextlib.suppress(subprocess.TimeoutExpired):
            subprocess.run([WINESERVER, "-k"], env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
