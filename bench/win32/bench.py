#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the Windows benchmarks under wine and writes their section of bench/README.md. Started by
bench/win32/run.sh, which builds first.

Usage: bench.py BUILD_FOLDER [--runs N]

Everything runs in one wine prefix on one Xvfb with metacity, the programs taking turns in an
order shuffled every round, so that a slow moment of the shared machine falls on all alike.
"""

import argparse
import datetime
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "e2e-win"))
from harness import XSession  # noqa: E402
from wine import Prefix  # noqa: E402

NOTE_LINE = "Příliš žluťoučký kůň úpěl ďábelské ódy. Zítra v 8:00 porada v zasedačce."
START, END = "<!-- written by bench/win32/run.sh -->\n", "<!-- end of bench/win32/run.sh -->"


def hexed(text):
    return "hex:" + text.encode("cp1250").hex()


# Each shape at the largest the memo takes ("max": the longest line that fits, in one paragraph
# or in a note of 64 KiB), then the same shape one character longer, which it refuses.
SHAPES = [
    ("ordinary text, lines of 73 characters", "ordinary", "0", "65536"),
    ("short lines, as many as it takes", "short", "2", "65534"),
    ("one paragraph of words", "words", "max", "one"),
    ("64 KiB of paragraphs of words", "words", "max", "65536"),
    ("64 KiB of paragraphs of 10,000 characters", "words", "10000", "65536"),
    ("one line without a blank", "noblank", "max", "one"),
    ("64 KiB of lines without a blank", "noblank", "max", "65536"),
    ("64 KiB of 100-letter words joined by 0x01", "joined", "max", "65536"),
    ("one paragraph of words of 18 W", hexed("W" * 18 + " "), "max", "one"),
    ("one paragraph of words of 9 @", hexed("@" * 9 + " "), "max", "one"),
    ("one paragraph of words of three full stops", hexed("... "), "max", "one"),
    ("one line of tabs between letters", hexed("\tW"), "max", "one"),
]


# The start-up's rounds: more than the shapes' runs, since one start is short and the shared
# machine's load moves every program's time from round to round.
STARTUP_ROUNDS_PER_RUN = 6


def median_of(values):
    return statistics.median(values) if values else float("nan")


class Bench:
    def __init__(self, build, runs):
        self.build = Path(build).resolve()
        self.runs = runs
        self.scratch = Path(tempfile.mkdtemp(prefix="kavorin-winbench-"))
        self.session = XSession().start()
        self.prefix = Prefix().start(self.session.env())
        fonts = Path("/usr/share/wine/fonts")
        if fonts.is_dir():
            for face in fonts.iterdir():
                shutil.copy(face, self.prefix.path / "drive_c" / "windows" / "Fonts")

    def close(self):
        self.prefix.stop()
        self.session.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def env(self):
        return self.prefix.env(self.session.env())

    def memobench(self, shape, paragraph, size):
        result = subprocess.run(["wine", str(self.build / "bench" / "win32" / "memobench.exe"), shape, paragraph,
                                 size, str(self.runs)], env=self.env(), capture_output=True, text=True,
                                timeout=1800, check=True)
        fields = result.stdout.split()
        return {"paragraph": int(fields[0]), "bare": float(fields[1]),
                "memo": None if fields[2] == "refused" else float(fields[2]), "work": int(fields[-1])}

    def shapes(self):
        rows = []
        for name, shape, paragraph, size in SHAPES:
            taken = self.memobench(shape, paragraph, size)
            beyond = None
            if paragraph == "max":
                beyond = self.memobench(shape, str(taken["paragraph"] + 1), size)
            rows.append((name, size, taken, beyond))
            print(name, taken, beyond, file=sys.stderr)
        return rows

    def startup(self):
        folder = self.scratch / "note"
        folder.mkdir()
        line = (NOTE_LINE + "\r\n").encode("cp1250")
        (folder / "kavor_l.dat").write_bytes((line * (1024 // len(line) + 1))[:1024])
        (folder / "Kavor_l.vyp").write_bytes(b"0\r\n")
        bare = self.build / "bench" / "win32"
        programs = {
            "KavorinLumex": self.build / "src" / "app" / "win32" / "kavorinlumex.exe",
            "bare Win32 window": bare / "barewin.exe",
            "bare Win32 window, Common Controls 6": bare / "barewin6.exe",
            "… with Common Controls 6 loaded": bare / "barewin6-comctl.exe",
            "… and an application window": bare / "barewin6-application.exe",
            "… and the program's windowed controls": bare / "barewin6-controls.exe",
        }
        # One row per round, so that each program can be set beside the bare window of its round.
        figures = {name: [] for name in programs}
        for _ in range(self.runs * STARTUP_ROUNDS_PER_RUN):
            order = list(programs)
            random.shuffle(order)
            for name in order:
                result = subprocess.run([str(self.build / "xdrawn"), "-t", "20000", "wine", str(programs[name])],
                                        cwd=folder, env=self.env(), capture_output=True, text=True, timeout=60)
                figures[name].append([float(value) for value in result.stdout.split()]
                                     if result.returncode == 0 else None)
        return figures


def report(shapes, startup, runs):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    out = [START, "## Windows, under wine", "",
           f"Latest run: {now}, {platform.processor() or platform.machine()}, {wine}, Xvfb 1280x1024x24 at "
           f"96 dpi with metacity. Regenerate with `bench/win32/run.sh`.", "",
           "### The memo's capacity, by shape", "",
           "Setting a note and drawing it once (`memobench`): the program's memo, and beside it a bare edit "
           "control of the same style, place and font given the same text, taking turns, medians of "
           f"{runs} runs. *Work*: what the capacity's rule counts (at most 5,300,000). Each shape is at the "
           "largest the memo takes; *one more*: the same shape one character longer, which the memo refuses "
           "at load and which the bare control still has to lay out.", "",
           "| shape | longest line | note bytes | work | memo ms | bare control ms | one more: bare control ms |",
           "|---|---|---|---|---|---|---|"]
    for name, size, taken, beyond in shapes:
        size_text = f"{taken['paragraph'] if size == 'one' else int(size):,}"
        memo = "refused" if taken["memo"] is None else f"{taken['memo']:.0f}"
        more = "–" if beyond is None else f"{beyond['bare']:.0f}" + ("" if beyond["memo"] is None else " (taken!)")
        out.append(f"| {name} | {taken['paragraph'] or 73:,} | {size_text} | {taken['work']:,} | {memo} | "
                   f"{taken['bare']:.0f} | {more} |")
    bare_rounds = startup["bare Win32 window"]
    bare = median_of([row[1] for row in bare_rounds if row])
    out += ["", "### Start-up, side by side", "",
            "The same 1 KB Czech note, the programs taking turns in an order shuffled every round; figures as in "
            "the Linux table above (*drawn*: the last drawing before 300 ms of quiet, as X DAMAGE saw it; the "
            "memo's caret blinks every 500 ms). The bare window is one window of the program's size and frame "
            "that draws the note with `DrawText`, without and with the Common Controls 6 manifest; the rows "
            "after it add, one at a time, what the program cannot start without (`win32/barewin.cpp`). *Drawn / "
            "bare*: the ratio of the medians; *in its round*: the median of each round's ratio to the bare "
            "window of the same round, with the middle half of those ratios.", "",
            "| program | runs | mapped ms | drawn ms | CPU ms | peak MiB | drawn / bare | in its round |",
            "|---|---|---|---|---|---|---|---|"]
    for name, rounds in startup.items():
        rows = [row for row in rounds if row]
        if not rows:
            continue
        mapped, drawn, peak, cpu = (median_of([row[i] for row in rows]) for i in range(4))
        spread = f"{min(row[1] for row in rows):.1f}–{max(row[1] for row in rows):.1f}"
        paired = sorted(row[1] / floor[1] for row, floor in zip(rounds, bare_rounds) if row and floor)
        quartiles = statistics.quantiles(paired, n=4) if len(paired) > 1 else paired * 3
        out.append(f"| {name} | {len(rows)} | {mapped:.1f} | {drawn:.1f} ({spread}) | {cpu:.1f} | "
                   f"{peak / 1024:.1f} | {drawn / bare:.2f} | {median_of(paired):.2f} "
                   f"({quartiles[0]:.2f}–{quartiles[2]:.2f}) |")
    out.append(END)
    return "\n".join(out)


def update_readme(section):
    readme = HERE.parent / "README.md"
    text = readme.read_text()
    if START in text and END in text:
        before, rest = text.split(START, 1)
        text = before + section + rest.split(END, 1)[1]
    else:
        text = text.rstrip("\n") + "\n\n" + section + "\n"
    readme.write_text(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    bench = Bench(arguments.build, arguments.runs)
    try:
        shapes = bench.shapes()
        startup = bench.startup()
    finally:
        bench.close()
    section = report(shapes, startup, arguments.runs)
    update_readme(section)
    print(section)


if __name__ == "__main__":
    main()
