# SPDX-License-Identifier: MIT
"""Reading the screen as a person reads it: screenshots, pixels, a message box's text, the
clipboard."""

import re
import subprocess

import xlib
from processes import WINDOW_TIMEOUT, poll_until


class Image:
    """An RGB screenshot, read from ImageMagick's PPM output."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(ppm, pos)
            fields.append(match.group(2))
            pos = match.end()
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def differing(self, other, outside=(0, 0, 0, 0)):
        """How many pixels differ from those of the same-sized image other, leaving out the
        rectangle outside."""
        left, top, width, height = outside
        return sum(1 for y in range(self.height) for x in range(self.width)
                   if not (left <= x < left + width and top <= y < top + height)
                   and self.pixel(x, y) != other.pixel(x, y))

    def count(self, rect, predicate):
        left, top, width, height = rect
        return sum(1 for y in range(top, top + height) for x in range(left, left + width)
                   if predicate(self.pixel(x, y)))


def is_dark(rgb):
    return max(rgb) < 90


class ScreenReading:
    """What an X session shows. Mixed into XSession, whose display, env, run and input it uses."""

    def image(self, window):
        out = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env(),
                             capture_output=True, timeout=60, check=True).stdout
        return Image(out)

    def shown(self, window):
        """What the screen shows where the window is. Under a compositing window manager that is
        what reached the screen, which image() cannot see: it reads what the window holds."""
        geometry = self.geometry(window)
        crop = f"{geometry['width']}x{geometry['height']}+{geometry['x']}+{geometry['y']}"
        out = subprocess.run(["import", "-window", "root", "-crop", crop, "-depth", "8", "ppm:-"], env=self.env(),
                             capture_output=True, timeout=60, check=True).stdout
        return Image(out)

    def screenshot(self, window, path):
        subprocess.run(["import", "-window", str(window), str(path)], env=self.env(), capture_output=True,
                       timeout=60, check=True)

    def message_box_text(self, window):
        """Selects a message box's text with the mouse and copies it out, as a person could.

        Its label lets the mouse select text but offers no "select all", and the first or last
        character may be too narrow to start a drag on. So two drags from one point inside the
        first line, one to the box's bottom right corner and one to its top left corner, each
        select the text from there to one end; together they are the whole text.
        """
        found = poll_until(lambda: self._text_area(window), WINDOW_TIMEOUT, 0.1, "the message box's text")
        point, elsewhere, width, height = found
        with xlib.Display(self.display) as display:
            before = display.clipboard_text()
        self.drag(window, point, (0, 0))
        self.key("ctrl+c")
        head = self.clipboard_text(changed_from=before)
        # A press inside the selection would drag it away; a click outside it drops it. Far from
        # the point, so that the next press is no double click.
        self.click(window, elsewhere)
        self.drag(window, point, (width - 1, height - 1))
        self.key("ctrl+c")
        tail = self.clipboard_text(changed_from=head)
        return head + tail

    def _text_area(self, window):
        """A point in the middle of the box's first line of text, or None before it is drawn."""
        image = self.image(window)
        rows = [y for y in range(image.height) if any(is_dark(image.pixel(x, y)) for x in range(image.width))]
        # Bands of dark rows: the text, then the button row at the bottom.
        bands = []
        for y in rows:
            if bands and y - bands[-1][-1] <= 12:
                bands[-1].append(y)
            else:
                bands.append([y])
        if len(bands) < 2:
            return None
        top = bands[0][0]
        # A glyph of the first line, near its middle.
        line = range(top, top + 6)
        dark_x = [x for x in range(image.width) if any(is_dark(image.pixel(x, y)) for y in line)]
        middle = dark_x[len(dark_x) // 2]
        return (middle, top + 4), (dark_x[-1] - 1, top + 4), image.width, image.height

    def clipboard_text(self, changed_from=None):
        """The clipboard's text; waits while nobody owns the clipboard yet.

        The program may answer the request before it has handled the copy keys, so a caller that
        knows what the clipboard held before passes it: the text is then awaited until it
        differs, for a few seconds (it may really be the same)."""
        with xlib.Display(self.display) as display:
            last = [None]

            def fresh():
                text = display.clipboard_text()
                if text is not None:
                    last[0] = text
                return text is not None and text != changed_from and (text,)

            try:
                return poll_until(fresh, 5.0, 0.1, "the clipboard")[0]
            except AssertionError:
                if last[0] is None:
                    raise
                return last[0]
