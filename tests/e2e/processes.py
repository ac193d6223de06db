# SPDX-License-Identifier: MIT
"""Processes the tests start: each in a session of its own, ended with everything it started,
also when a test fails half-way or the test runner itself is killed."""

import contextlib
import ctypes
import os
import resource
import signal
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
BINARY = os.environ.get("KAVORINLUMEX_BINARY") or str(HERE.parent.parent / "build" / "src" / "app" / "kavorinlumex")

# Generous: a loaded shared machine can take seconds to start a Qt program.
WINDOW_TIMEOUT = 30.0


def die_with_parent():
    # Should the test runner itself be killed, nothing it started outlives it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def end_group(process, grace=3.0):
    """Ends a process started in a session of its own, with everything left in its group."""
    if process is None or process.returncode is not None:
        return  # reaped before: its id may belong to someone else by now
    # Until it is reaped, the leader's id, and so its group's, stays ours.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None:
            break
        time.sleep(0.05)
    # Whatever ignored the request, a bus daemon left behind, say.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def become_subreaper():
    # Processes that outlive their parent in a group we started (dbus-run-session leaves its bus
    # daemon behind) come to us, to be reaped, instead of to an init that may never reap them.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1)  # PR_SET_CHILD_SUBREAPER


def reap_orphans(group, timeout=3.0):
    """Ends and reaps the children of ours left over from process group `group`."""
    deadline = time.monotonic() + timeout
    while True:
        left = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            state, parent, pgrp = fields[0], int(fields[1]), int(fields[2])
            if parent == os.getpid() and pgrp == group:
                left.append((int(entry.name), state))
        if not left:
            return
        for pid, state in left:
            # Still our unreaped child, so the id cannot belong to anyone else.
            if state != "Z" and time.monotonic() > deadline:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, os.WNOHANG)
        time.sleep(0.05)


def poll_until(condition, timeout, interval=0.05, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {message}")
        time.sleep(interval)


class Program:
    """One run of the program in a directory."""

    def __init__(self, session, directory, args=(), rlimits=None):
        self.session = session
        self.directory = directory
        self.args = list(args)
        self.rlimits = dict(rlimits or {})  # resource -> (soft, hard), set in the child alone
        self.process = None
        self.started = None
        self.appeared = None  # when its main window was first seen
        self.ended = None
        self._stderr = tempfile.TemporaryFile()

    def start(self):
        self.started = time.monotonic()
        self.process = subprocess.Popen([BINARY] + self.args, cwd=self.directory, env=self.session.env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr, start_new_session=True,
                                        preexec_fn=self._prepare_child)
        return self

    def _prepare_child(self):
        die_with_parent()
        # Here rather than around the launch: a descriptor limit below what the test process
        # already holds would keep it from making the child's pipes.
        for which, limit in self.rlimits.items():
            resource.setrlimit(which, limit)

    def poll(self):
        code = self.process.poll()
        if code is not None and self.ended is None:
            self.ended = time.monotonic()
        return code

    def wait(self, timeout):
        """The exit code; fails the test if the program is still running after timeout seconds."""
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
