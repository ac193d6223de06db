# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""A copy of the checkout in a folder whose path a newcomer's might be: blanks, Czech letters."""

import os
import shutil
import subprocess

SOURCE_DIR = os.environ["KAVORINLUMEX_SOURCE_DIR"]
# As in "~/Moje projekty/…": a blank and letters beyond ASCII, in the folder and above it.
ODD_FOLDERS = ("Moje projekty", "kavorinlumex – ž")


def copy_checkout(parent):
    """Copies what the checkout holds but its build folders to PARENT/ODD_FOLDERS; its path."""
    destination = os.path.join(parent, *ODD_FOLDERS)
    for relative in source_files():
        source = os.path.join(SOURCE_DIR, relative)
        if not os.path.lexists(source):
            continue
        target = os.path.join(destination, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)
    return destination


def source_files():
    """The checkout's files relative to it: what git tracks or would track, or, in sources
    without git, all but the build folders."""
    listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        return sorted(set(os.fsdecode(name) for name in listed.stdout.split(b"\0") if name))
    found = []
    for folder, folders, files in os.walk(SOURCE_DIR):
        if folder == SOURCE_DIR:
            folders[:] = [name for name in folders
                          if name not in ("build", ".git") and not name.startswith(("build-", "obj-"))]
        found += [os.path.relpath(os.path.join(folder, name), SOURCE_DIR) for name in files]
    return sorted(found)


def untracked(folder):
    """What git would show as new in FOLDER: files neither committed nor ignored."""
    listed = subprocess.run(["git", "-C", folder, "ls-files", "-z", "--others", "--exclude-standard"],
                            capture_output=True, check=True).stdout
    return {os.fsdecode(name) for name in listed.split(b"\0") if name}


def make_repository(folder):
    """Makes FOLDER a git repository with everything in it committed, as a fresh clone is."""
    git = ["git", "-C", folder, "-c", "user.name=test", "-c", "user.email=test@example.org"]
    subprocess.run(git + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-q", "-m", "copy"], check=True)
