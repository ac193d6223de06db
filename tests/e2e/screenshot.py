#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Saves screenshots of the program at 96, 120 and 192 dpi, for a person to look at; asserts nothing.

Usage: screenshot.py OUTPUT_FOLDER   (KAVORINLUMEX_BINARY names the program, default build/src/app/)

For each dpi it saves the main window, the same in edit mode, and the about box, and prints
their sizes. Above 96 dpi, X resources say Xft.dpi before the program starts, as a desktop set to
that density does, on a screen large enough for the window.
"""

import sys
import tempfile
from pathlib import Path

from harness import (ABOUT_BUTTON, BOX_TITLE, CANCEL_BUTTON, EDIT_BUTTON, MAIN_TITLE, NOTE, SETTING, WINDOW_TIMEOUT,
                     Program, XSession, centre, poll_until)

NOTE_TEXT = "Zítra v 8:00 porada.\r\nPříliš žluťoučký kůň úpěl ďábelské ódy.".encode("cp1250")


def blue_pixels(image):
    return image.count((0, 0, image.width, image.height // 4), lambda rgb: rgb == (0, 0, 255))


def any_dark(image):
    return image.count((0, 0, image.width, image.height), lambda rgb: max(rgb) < 90) > 0


def shoot(dpi, folder):
    width, height = (1280 * dpi // 96, 1024 * dpi // 96)
    session = XSession(width, height, dpi=dpi, xft_dpi=dpi if dpi != 96 else None).start()
    with tempfile.TemporaryDirectory(prefix="kavorin-shot-") as scratch:
        (Path(scratch) / NOTE).write_bytes(NOTE_TEXT)
        (Path(scratch) / SETTING).write_bytes(b"0\r\n")
        program = Program(session, scratch).start()
        try:
            window = session.wait_window(MAIN_TITLE, program=program)
            session.wait_settled(window)
            poll_until(lambda: blue_pixels(session.image(window)) > 50, WINDOW_TIMEOUT, 0.1, "drawing")
            geometry = session.geometry(window)
            scale = geometry["width"] / 632

            def at(rect):
                x, y = centre(rect)
                return round(x * scale), round(y * scale)

            session.screenshot(window, folder / f"kavorinlumex-{dpi}dpi.png")
            session.click(window, at(EDIT_BUTTON))
            poll_until(lambda: session.image(window).pixel(round(70 * scale), round(20 * scale)) == (0, 0, 0),
                       WINDOW_TIMEOUT, 0.1, "edit mode")
            session.screenshot(window, folder / f"kavorinlumex-{dpi}dpi-edit.png")
            session.click(window, at(CANCEL_BUTTON))
            session.click(window, at(ABOUT_BUTTON))
            box = session.wait_window(BOX_TITLE, program=program)
            session.wait_settled(box)
            poll_until(lambda: any_dark(session.image(box)),
                       WINDOW_TIMEOUT, 0.1, "the about box to be drawn")
            session.screenshot(box, folder / f"kavorinlumex-{dpi}dpi-about.png")
            box_geometry = session.geometry(box)
            frame = session.frame_extents(window)
            print(f"{dpi} dpi: client {geometry['width']} x {geometry['height']}, frame extents "
                  f"(left, right, top, bottom) {frame}, about box {box_geometry['width']} x "
                  f"{box_geometry['height']}")
        finally:
            program.stop()
            session.stop()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = Path(sys.argv[1]).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    for dpi in (96, 120, 192):
        shoot(dpi, folder)
    print(f"saved in {folder}")


if __name__ == "__main__":
    main()
