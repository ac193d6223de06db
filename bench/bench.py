#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every benchmark and writes bench/README.md. Started by bench/run.sh, which builds first.

Usage: bench.py BUILD_FOLDER [--runs N] [--idle SECONDS] [--quick]

All programs run on one Xvfb with metacity (the end-to-end tests' session), one after the other
within each round and in a new order each round, so that a slow moment of the shared machine, or
what one program leaves behind for the next, falls on all of them alike.
"""

import argparse
import csv
import datetime
import io
import os
import platform
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import XSession  # noqa: E402

NOTE_LINE = "Příliš žluťoučký kůň úpěl ďábelské ódy. Zítra v 8:00 porada v zasedačce."
MIB = 1 << 20
CAPACITY = 8 * MIB  # the memo's capacity in file form, its lines and the longest line (memo.h)
LINE_LIMIT = 128 * 1024
AT_CAPACITY = f"{CAPACITY // MIB} MiB"
LINE_LENGTH_LIMIT = 16 * 1024
COMMAND_TIMEOUT = 120


def czech_note(size, line_break):
    line = (NOTE_LINE + line_break).encode("cp1250")
    return (line * (size // len(line) + 1))[:size]


def czech_words(length):
    """Czech words, a space apart, exactly this many characters."""
    words = NOTE_LINE + " "
    return (words * (length // len(words) + 1))[:length]


def filled(line, size, last):
    """Lines of this text and CR LF, then the last line (made by last(length)), in exactly size bytes."""
    line = line.encode("cp1250") + b"\r\n"
    count = (size - 1) // len(line)
    return line * count + last(size - count * len(line)).encode("cp1250")


# The shapes the memo's capacity allows, each exactly at it: ordinary lines; lines at the length
# limit; as many short lines as it takes; lines that are one word each, which Qt breaks anywhere;
# words that Qt's line breaker joins, a control character between them.
SHAPES = {
    "lines at the length limit": lambda: filled(czech_words(LINE_LENGTH_LIMIT), CAPACITY, czech_words),
    "short lines, as many as it takes": lambda: filled("x" * (CAPACITY // LINE_LIMIT - 2), CAPACITY,
                                                       lambda n: "x" * n),
    "one word a line": lambda: filled("žluťoučký" * (LINE_LENGTH_LIMIT // 9), CAPACITY, lambda n: "ž" * n),
    "words joined by 0x01": lambda: filled(("w" * 100 + "\x01") * (LINE_LENGTH_LIMIT // 101), CAPACITY,
                                           lambda n: "w" * n),
}


def spread(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})"


class Bench:
    def __init__(self, build, runs, idle_seconds):
        self.build = Path(build).resolve()
        self.program = self.build / "src" / "app" / "kavorinlumex"
        self.tools = self.build / "bench"
        self.runs = runs
        self.idle_seconds = idle_seconds
        self.scratch = Path(tempfile.mkdtemp(prefix="kavorin-bench-"))
        self.session = None

    def close(self):
        if self.session:
            self.session.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def folder_with_note(self, name, note, setting=b"0\r\n"):
        folder = self.scratch / name
        folder.mkdir(exist_ok=True)
        (folder / "kavor_l.dat").write_bytes(note)
        (folder / "Kavor_l.vyp").write_bytes(setting)
        return folder

    def drawn(self, command, cwd, timeout_ms=20000):
        """(mapped ms, drawn ms, peak KiB, CPU ms) of one start, measured by xdrawn."""
        result = subprocess.run([str(self.tools / "xdrawn"), "-t", str(timeout_ms), *command], cwd=cwd,
                                env=self.session.env(), capture_output=True, text=True,
                                timeout=timeout_ms / 1000 + 30)
        if result.returncode != 0:
            raise RuntimeError(f"{command[0]}: {result.stderr.strip()}")
        mapped, drawn, peak, cpu = result.stdout.split()
        return float(mapped), float(drawn), int(peak), float(cpu)

    # --- 1. start-up, side by side ---

    def startup(self):
        note = czech_note(1000, "\r\n")
        folder = self.folder_with_note("startup", note)
        # The peers get the same note in UTF-8, the encoding they expect.
        (folder / "note.txt").write_text(note.decode("cp1250"), encoding="utf-8")
        programs = {
            "KavorinLumex": [str(self.program)],
            "bare Qt window": [str(self.tools / "bareqt"), "note.txt"],
            "xmessage": ["xmessage", "-file", "note.txt"],
            "zenity": ["zenity", "--text-info", "--filename=note.txt"],
            "yad": ["yad", "--text-info", "--filename=note.txt"],
        }
        for command in programs.values():  # warm the caches; metacity settles
            self.drawn(command, folder)
        samples = {name: [] for name in programs}
        # A fixed order would give each program the same neighbour every round, and whatever the
        # one before leaves behind (caches, metacity's work, the processor's clock) would fall on
        # it alone. Shuffled with a fixed seed, a run can be repeated.
        order = random.Random(1)
        for _ in range(self.runs):
            for name in order.sample(list(programs), len(programs)):
                samples[name].append(self.drawn(programs[name], folder))
        return samples

    # --- 2. notes of growing size ---

    def note_figures(self, name, note, runs):
        """(starts, savebench's figures) of one note."""
        folder = self.folder_with_note(name.replace(" ", "_"), note)
        starts = [self.drawn([str(self.program)], folder, timeout_ms=60000) for _ in range(runs)]
        (folder / "note").write_bytes(note)
        save = subprocess.run([str(self.tools / "savebench"), "note", "3"], cwd=folder,
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT * 5)
        if save.returncode != 0:
            raise RuntimeError("savebench: " + save.stderr.strip())
        return starts, save.stdout.split()

    def sizes(self):
        rows = []
        cases = [("1 KB", 1000), ("1 MiB", MIB), (AT_CAPACITY, CAPACITY), (AT_CAPACITY + " + 1 B", CAPACITY + 1)]
        for label, size in cases:
            for breaks, line_break in (("CR LF", "\r\n"), ("LF", "\n")):
                runs = self.runs if size <= MIB else 3
                starts, save = self.note_figures(f"{label} {breaks}", czech_note(size, line_break), runs)
                rows.append((label, breaks, starts, save))
        return rows

    def shapes(self):
        return [(shape, *self.note_figures(shape, make(), 3)) for shape, make in SHAPES.items()]

    # --- 3. the byte passes ---

    def passes(self):
        result = subprocess.run([str(self.tools / "passes"), "--benchmark_format=csv",
                                 "--benchmark_min_time=0.2"], capture_output=True, text=True,
                                timeout=COMMAND_TIMEOUT * 10)
        if result.returncode != 0:
            raise RuntimeError("passes: " + result.stderr.strip())
        table = result.stdout[result.stdout.index("name,"):]
        return [row for row in csv.DictReader(io.StringIO(table))]

    # --- 4. idle ---

    @staticmethod
    def perf_stat(pid, seconds):
        """(CPU ms, context switches) of the whole process over these seconds: perf counts every
        thread, those that start or end meanwhile included."""
        result = subprocess.run(["perf", "stat", "-x,", "-e", "task-clock,context-switches", "-p", str(pid),
                                 "--", "sleep", str(seconds)], capture_output=True, text=True,
                                timeout=seconds + COMMAND_TIMEOUT)
        counts = {}
        for line in result.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2] in ("task-clock", "context-switches"):
                # a process that never ran in that time is "<not counted>"
                counts[fields[2]] = 0.0 if fields[0].startswith("<not") else float(fields[0])
        if result.returncode != 0 or len(counts) != 2:
            raise RuntimeError("perf stat: " + result.stderr.strip())
        return counts["task-clock"], int(counts["context-switches"])

    def idle(self, command, windows, setting=b"0\r\n"):
        """[(from s, seconds, CPU ms, context switches, threads started, threads ended)] of one
        process with its window open, in consecutive windows of (from s, seconds)."""
        folder = self.folder_with_note("idle", czech_note(1000, "\r\n"), setting)
        (folder / "note.txt").write_text(czech_note(1000, "\r\n").decode("cp1250"), encoding="utf-8")
        process = subprocess.Popen(command, cwd=folder, env=self.session.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tasks = lambda: set(os.listdir(f"/proc/{process.pid}/task"))
        rows = []
        try:
            time.sleep(windows[0][0])
            for start, seconds in windows:
                if process.poll() is not None:
                    raise RuntimeError(f"{command[0]} ended before the idle measurement")
                before = tasks()
                cpu, switches = self.perf_stat(process.pid, seconds)
                after = tasks()
                rows.append((start, seconds, cpu, switches, len(after - before), len(before - after)))
            return rows
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)

    def idle_states(self):
        program = [str(self.program)]
        seconds = self.idle_seconds
        unarmed = self.idle(program, [(1.5, seconds), (1.5 + seconds, seconds)])
        # Armed, the window closes itself after ten seconds: it is watched for eight.
        armed = self.idle(program, [(1.5, 8.0)], setting=b"1\r\n")
        bare = self.idle([str(self.tools / "bareqt"), "note.txt"], [(1.5, seconds)])
        return ([("unarmed", *row) for row in unarmed] + [("armed", *row) for row in armed]
                + [("bare Qt window", *row) for row in bare])

    def run(self):
        self.session = XSession().start()
        results = {"startup": self.startup()}
        results["sizes"] = self.sizes()
        results["shapes"] = self.shapes()
        results["idle"] = self.idle_states()
        self.session.stop()
        self.session = None
        results["passes"] = self.passes()
        return results


def machine():
    cpu = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"], capture_output=True, text=True,
                        timeout=30).stdout or "?"
    return (f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}, Qt {qt}, "
            f"Xvfb 1280x1024x24 at 96 dpi with metacity")


def note_cells(starts, save):
    """The drawn, peak, load, save and Storno cells of one note's row."""
    peak = statistics.median(s[2] for s in starts)
    cells = [spread([s[1] for s in starts]), f"{peak / 1024:.1f}"]
    if save[0] == "refused":
        cells += [f"refused in {save[1]} ({save[2]})", "–", "–", save[3]]
    else:
        cells += [f"{save[0]} ({save[3]})", f"{save[1]} ({save[4]})", f"{save[2]} ({save[5]})", save[6]]
    return " | ".join(cells)


def report(results, runs):
    out = []
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    out.append("# Benchmarks\n")
    out.append(f"Latest run: {now}, on {machine()}. Regenerate with `bench/run.sh`.\n")

    startup = results["startup"]
    bare = statistics.median(s[1] for s in startup["bare Qt window"])
    bare_peak = statistics.median(s[2] for s in startup["bare Qt window"])
    bare_cpu = statistics.median(s[3] for s in startup["bare Qt window"])
    zenity = statistics.median(s[1] for s in startup["zenity"])
    xmessage = statistics.median(s[1] for s in startup["xmessage"])
    out.append("## Start-up, side by side\n")
    out.append(f"The same 1 KB Czech note, {runs} runs each, the programs taking turns in an order shuffled "
               "every round. The bare Qt window is one QLabel in a window as large as KavorinLumex's "
               "(632 × 450), so that both pay for the same backing store. *Mapped*: the first "
               "top-level window is mapped; *drawn*: the last drawing of its windows (frame included) before "
               "300 ms of quiet, as the X DAMAGE extension saw it; *peak*: VmHWM. Medians, min–max in "
               "brackets; *CPU*: processor time of all its threads until it was ended, which a busy machine "
               "disturbs far less than the times. The peers read the note in UTF-8.\n")
    out.append("| program | mapped ms | drawn ms | peak MiB | CPU ms | drawn / bare Qt | drawn / zenity "
               "| drawn / xmessage | peak / bare Qt | CPU / bare Qt |")
    out.append("|---|---|---|---|---|---|---|---|---|---|")
    for name, samples in startup.items():
        drawn = statistics.median(s[1] for s in samples)
        peak = statistics.median(s[2] for s in samples)
        cpu = statistics.median(s[3] for s in samples)
        out.append(f"| {name} | {spread([s[0] for s in samples])} | {spread([s[1] for s in samples])} "
                   f"| {peak / 1024:.1f} | {cpu:.1f} | {drawn / bare:.2f} | {drawn / zenity:.2f} "
                   f"| {drawn / xmessage:.2f} | {peak / bare_peak:.2f} | {cpu / bare_cpu:.2f} |")
    out.append("\nA Qt program cannot reach xmessage: loading Qt's libraries, its platform plugin and its fonts "
               "takes longer than xmessage needs for everything. The bare Qt window is the floor.\n")

    out.append("## Notes of growing size\n")
    out.append("Czech text, CR LF or LF line breaks. *Drawn* and *peak* as above (fewer runs for the large "
               "notes: 3 runs); *load*, *save* and *Storno*: the handlers `Button2Click`, `Button1Click` and "
               "`Button2Click` again on the note just saved (nothing changed), in a scratch folder, the first of "
               "the process (what a user meets after the start), then the median of 3 in one process; "
               "*refused*: the time `Button2Click` takes to refuse a note past the memo's capacity, first and "
               "median; *peak after*: VmHWM of that process after its three rounds (it shows no window).\n")
    out.append("| note | breaks | drawn ms | peak MiB | load ms, first (median) | save ms, first (median) "
               "| Storno ms, first (median) | peak after MiB |")
    out.append("|---|---|---|---|---|---|---|---|")
    for label, breaks, starts, save in results["sizes"]:
        out.append(f"| {label} | {breaks} | {note_cells(starts, save)} |")

    out.append("\n## Notes at the capacity, by shape\n")
    out.append(f"Each note is exactly at the memo's capacity ({CAPACITY // MIB} MiB in file form, at most "
               f"{LINE_LIMIT} lines, none longer than {LINE_LENGTH_LIMIT} characters); figures as above. "
               f"*Ordinary lines* is the {AT_CAPACITY} CR LF note above: lines of 73 characters. *Lines at the length "
               "limit*: Czech words a space apart; *short lines*: as many lines as the memo takes; *one word a "
               "line*: a word as long as a line may be, which Qt breaks anywhere; *words joined by 0x01*: "
               "words of 100 letters that Qt's line breaker does not break between.\n")
    out.append("| shape | drawn ms | peak MiB | load ms, first (median) | save ms, first (median) "
               "| Storno ms, first (median) | peak after MiB |")
    out.append("|---|---|---|---|---|---|---|")
    for label, breaks, starts, save in results["sizes"]:
        if label == AT_CAPACITY and breaks == "CR LF":
            out.append(f"| ordinary lines | {note_cells(starts, save)} |")
    for shape, starts, save in results["shapes"]:
        out.append(f"| {shape} | {note_cells(starts, save)} |")

    out.append("\n## The byte passes\n")
    out.append("Google Benchmark (CPU time), Czech text with CR LF unless named LF. *loadPath*: `NoteFile::load` "
               "(read, line breaks), the NUL cut and `cp1250::decode`, as `Memo::setFileBytes` takes a note; "
               "*savePath*: `Memo::fileBytes`, the bytes a save writes, the document's raw text encoded in one pass; "
               "*stornoCompare*: `Memo::holdsFileBytes` on the unchanged note, as Storno compares; "
               "*memoSetText*: `Memo::setText` with Qt's document; *restrictToRepertoire*: the code page's check "
               f"of what is typed, pasted or dropped. The memo rows stop at its capacity, {AT_CAPACITY}. Beside them "
               "`memcpy` into a "
               "buffer touched before and `QString::fromLatin1`, which allocates as the passes do. The "
               "process is set up as the program's, and every size runs warm (at least 2 s, freed memory "
               "kept for the next round): the first touch of fresh memory is in the table above.\n")
    out.append(f"| pass | 1 KB | 1 MiB | 64 MiB (memo: {AT_CAPACITY}) | per byte, largest / 1 MiB |")
    out.append("|---|---|---|---|---|")
    by_name = {}
    for row in results["passes"]:
        name, size = row["name"].split("/")[:2]
        by_name.setdefault(name, {})[int(size)] = row
    for name, sizes in by_name.items():
        ordered = [sizes[size] for size in sorted(sizes)]
        cells = [f"{float(row['bytes_per_second']) / 1e9:.2f} GB/s" if row["bytes_per_second"] else "–"
                 for row in ordered]
        ratio = "–"
        if len(ordered) == 3 and ordered[1]["bytes_per_second"] and ordered[2]["bytes_per_second"]:
            ratio = f"{float(ordered[1]['bytes_per_second']) / float(ordered[2]['bytes_per_second']):.2f}"
        out.append(f"| {name} | {' | '.join(cells)} | {ratio} |")

    out.append("\n## Idle\n")
    out.append("The program with its window open and nothing to do, from 1.5 s after its start, and the "
               "bare Qt window beside it: processor time and context switches of the whole process, every "
               "thread counted (`perf stat -p`), those that end meanwhile included, and the threads that "
               "started and ended in that time. The first paint of the buttons' rounded frames hands its "
               "fills to Qt's global thread pool, which the program keeps at one thread, started by that "
               "paint and never let go. Armed, the window closes itself after ten seconds, so it is "
               "watched for eight.\n")
    out.append("| program | state | from s | seconds | CPU ms | context switches | threads started | threads ended |")
    out.append("|---|---|---|---|---|---|---|---|")
    for state, start, seconds, cpu, switches, started, ended in results["idle"]:
        program, state = ("bare Qt window", "unarmed") if state == "bare Qt window" else ("KavorinLumex", state)
        out.append(f"| {program} | {state} | {start:.1f} | {seconds:.0f} | {cpu:.2f} | {switches} | {started} "
                   f"| {ended} |")
    return "\n".join(out) + "\n"


def headline(results):
    """The README's performance section: the start-up rows and the largest note."""
    startup = results["startup"]
    median = lambda samples, k: statistics.median(s[k] for s in samples)
    bare, zenity = median(startup["bare Qt window"], 1), median(startup["zenity"], 1)
    bare_cpu = median(startup["bare Qt window"], 3)
    out = ["| program | drawn ms | CPU ms | peak MiB | drawn / bare Qt | CPU / bare Qt | drawn / zenity |",
           "|---|---|---|---|---|---|---|"]
    for name, samples in startup.items():
        drawn, cpu = median(samples, 1), median(samples, 3)
        out.append(f"| {name} | {drawn:.0f} | {cpu:.0f} | {median(samples, 2) / 1024:.1f} | {drawn / bare:.2f} "
                   f"| {cpu / bare_cpu:.2f} | {drawn / zenity:.2f} |")
    for label, breaks, starts, save in results["sizes"]:
        if label == AT_CAPACITY and breaks == "CR LF" and save[0] != "refused":
            out.append(f"\nA note at the capacity ({AT_CAPACITY} of ordinary lines): drawn after "
                       f"{median(starts, 1) / 1000:.2f} s ({median(starts, 3) / 1000:.2f} s of CPU), peak "
                       f"{median(starts, 2) / 1024:.0f} MiB, saved in {float(save[1]) / 1000:.2f} s the first time.")
    slowest = max(results["shapes"], key=lambda row: median(row[1], 1))
    out.append(f"The slowest other shape at the capacity, {slowest[0]}: drawn after "
               f"{median(slowest[1], 1) / 1000:.2f} s ({median(slowest[1], 3) / 1000:.2f} s of CPU), peak "
               f"{median(slowest[1], 2) / 1024:.0f} MiB.")
    for state, start, seconds, cpu, switches, started, ended in results["idle"]:
        if state == "unarmed":
            plural = "" if switches == 1 else "es"
            out.append(f"Idle for {seconds:.0f} s from {start:.1f} s after its start, with its window open: "
                       f"{cpu:.1f} ms of CPU, {switches} context switch{plural} for the whole process.")
    return "\n".join(out) + "\n"


def update_readme(results):
    readme = ROOT / "README.md"
    text = readme.read_text()
    start, end = "<!-- written by bench/run.sh -->\n", "<!-- end of bench/run.sh -->"
    if start in text and end in text:
        before, rest = text.split(start, 1)
        after = rest.split(end, 1)[1]
        readme.write_text(before + start + headline(results) + end + after)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--idle", type=float, default=60.0)
    arguments = parser.parse_args()
    bench = Bench(arguments.build, arguments.runs, arguments.idle)
    try:
        results = bench.run()
    finally:
        bench.close()
    text = report(results, arguments.runs)
    # The Windows section is bench/win32/run.sh's, and stays as it last wrote it.
    previous = (HERE / "README.md").read_text()
    windows = "<!-- written by bench/win32/run.sh -->"
    if windows in previous:
        text = text.rstrip("\n") + "\n\n" + windows + previous.split(windows, 1)[1]
    (HERE / "README.md").write_text(text)
    update_readme(results)
    print(text)


if __name__ == "__main__":
    main()
