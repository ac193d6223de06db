#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Packs the portable zip so that one commit always gives the same bytes: entries in the order
given, every time stamp the commit's (SOURCE_DATE_EPOCH when it is set, as for the .deb), fixed
permissions, and no owner or other extra field. Text files (.txt) get Windows' CR LF line ends.
Usage: pack-zip.py OUT.zip SOURCE_DIR FOLDER NAME=FILE...   (each file as FOLDER/NAME)"""

import os
import subprocess
import sys
import time
import zipfile

# The earliest time a zip can hold, for a source tree that is neither a clone nor dated.
EARLIEST = 315532800


def source_date(source_dir):
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    git = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                         capture_output=True, text=True, check=False)
    return int(git.stdout) if git.returncode == 0 and git.stdout.strip() else EARLIEST


def entry(name, epoch, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(max(epoch, EARLIEST))[:6])
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = mode << 16
    return info


def main(out, source_dir, folder, *files):
    epoch = source_date(source_dir)
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        directory = entry(folder + "/", epoch, 0o40755)
        archive.writestr(directory, b"")
        for pair in files:
            name, path = pair.split("=", 1)
            with open(path, "rb") as file:
                data = file.read()
            if name.lower().endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            mode = 0o100755 if name.lower().endswith(".exe") else 0o100644
            info = entry(f"{folder}/{name}", epoch, mode)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    os.replace(partial, out)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
