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
CAPACITY = 16 * MIB  # the memo's capacity in file form
COMMAND_TIMEOUT = 120


def czech_note(size, line_break):
    line = (NOTE_LINE + line_break).encode("cp1250")
    return (line * (size // len(line) + 1))[:size]


def spread(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})"


class Bench:
    def __init__(self, build, runs, idle_seconds):
        self.build = Path(build).resolve()
        self.program = self.build / "src" / "kavorinlumex"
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

    def sizes(self):
        rows = []
        cases = [("1 KB", 1000), ("1 MiB", MIB), ("16 MiB", CAPACITY), ("16 MiB + 1 B", CAPACITY + 1)]
        for label, size in cases:
            for breaks, line_break in (("CR LF", "\r\n"), ("LF", "\n")):
                note = czech_note(size, line_break)
                name = f"{label} {breaks}".replace(" ", "_")
                folder = self.folder_with_note(name, note)
                runs = self.runs if size <= MIB else 3
                starts = [self.drawn([str(self.program)], folder, timeout_ms=60000) for _ in range(runs)]
                (folder / "note").write_bytes(note)
                save = subprocess.run([str(self.tools / "savebench"), "note", "3"], cwd=folder,
                                      capture_output=True, text=True, timeout=COMMAND_TIMEOUT * 5)
                if save.returncode != 0:
                    raise RuntimeError("savebench: " + save.stderr.strip())
                rows.append((label, breaks, starts, save.stdout.split()))
        return rows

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
    def threads(pid):
        """{thread id: (CPU ns from schedstat, context switches)} of a process."""
        found = {}
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                cpu_ns = int((task / "schedstat").read_text().split()[0])
                switches = sum(int(line.split()[1]) for line in (task / "status").read_text().splitlines()
                               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except OSError:
                continue  # ended meanwhile
            found[task.name] = (cpu_ns, switches)
        return found

    @staticmethod
    def ticks_ms(pid):
        """utime + stime of /proc/PID/stat (ended threads included), in ms."""
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")

    def idle(self, armed):
        folder = self.folder_with_note("idle-armed" if armed else "idle", czech_note(1000, "\r\n"),
                                       b"1\r\n" if armed else b"0\r\n")
        process = subprocess.Popen([str(self.program)], cwd=folder, env=self.session.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The armed window closes itself after ten seconds: watch it for eight.
            settle, seconds = 1.5, (8.0 if armed else self.idle_seconds)
            time.sleep(settle)
            if process.poll() is not None:
                raise RuntimeError("the program ended before the idle measurement")
            before, ticks0 = self.threads(process.pid), self.ticks_ms(process.pid)
            time.sleep(seconds)
            after, ticks1 = self.threads(process.pid), self.ticks_ms(process.pid)
            # Threads that ended meanwhile took their last figures with them: they are counted
            # apart, and /proc/PID/stat's clock ticks still hold their time.
            cpu = sum(after[t][0] - before.get(t, (0, 0))[0] for t in after) / 1e6
            switches = sum(after[t][1] - before.get(t, (0, 0))[1] for t in after)
            ended = len(set(before) - set(after))
            return seconds, cpu, switches, ticks1 - ticks0, ended
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)

    def run(self):
        self.session = XSession().start()
        results = {"startup": self.startup()}
        results["sizes"] = self.sizes()
        results["idle"] = [("unarmed", self.idle(False)), ("armed", self.idle(True))]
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
               "notes: 3 runs); *load* and *save*: the handlers `Button2Click` and `Button1Click` in a scratch "
               "folder, the first of the process (what a user meets after the start), then the median of 3 "
               "in one process; *refused*: the time `Button2Click` takes to refuse a note past the memo's "
               "capacity, first and median.\n")
    out.append("| note | breaks | drawn ms | peak MiB | load ms, first (median) | save ms, first (median) |")
    out.append("|---|---|---|---|---|---|")
    for label, breaks, starts, save in results["sizes"]:
        peak = statistics.median(s[2] for s in starts)
        if save[0] == "refused":
            load_cell, save_cell = f"refused in {save[1]} ({save[2]})", "–"
        else:
            load_cell, save_cell = f"{save[0]} ({save[2]})", f"{save[1]} ({save[3]})"
        out.append(f"| {label} | {breaks} | {spread([s[1] for s in starts])} | {peak / 1024:.1f} "
                   f"| {load_cell} | {save_cell} |")
    starts_of = {(label, breaks): starts for label, breaks, starts, _ in results["sizes"]}
    for label, breaks, starts, save in results["sizes"]:
        if label == "16 MiB" and breaks == "CR LF" and save[0] != "refused":
            empty_peak = statistics.median(s[2] for s in starts_of[("1 KB", "CR LF")])
            per_mib = (statistics.median(s[2] for s in starts) - empty_peak) / 1024 / 16
            out.append(f"\nWhat the memo costs, from the 16 MiB CR LF row: {float(save[2]) / 16:.0f} ms per MiB "
                       f"to take a note (nearly all of it Qt's document) and {per_mib:.1f} MiB per MiB at "
                       "the peak over the 1 KB note's.")

    out.append("\n## The byte passes\n")
    out.append("Google Benchmark (CPU time), Czech text with CR LF unless named LF. *loadPath*: `NoteFile::load` "
               "(read, line breaks), `cp1250::decode`, and the memo's admission (NUL cut, code page); "
               "*savePath*: `Memo::text` (CR LF) and `cp1250::encode`; *memoSetText*: `Memo::setText` with "
               "Qt's document. The memo rows stop at its capacity, 16 MiB. Beside them `memcpy` into a "
               "buffer touched before and `QString::fromLatin1`, which allocates as the passes do. The "
               "process is set up as the program's, and every size runs warm (at least 2 s, freed memory "
               "kept for the next round): the first touch of fresh memory is in the table above.\n")
    out.append("| pass | 1 KB | 1 MiB | 64 MiB (memo: 16 MiB) | per byte, largest / 1 MiB |")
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
    out.append("The program with its window open and nothing to do, from 1.5 s after its start: CPU time and "
               "context switches of its threads (schedstat and status of each), the clock ticks of "
               "/proc/PID/stat (10 ms steps, ended threads included), and the threads that ended meanwhile: "
               "Qt's raster thread pool, which painting the buttons' rounded frames starts, lets its two "
               "threads go after 30 s idle. Armed, the window closes itself after ten seconds, so it is "
               "watched for eight.\n")
    out.append("| state | seconds | CPU ms | CPU ms (ticks) | context switches | threads ended |")
    out.append("|---|---|---|---|---|---|")
    for state, (seconds, cpu, switches, ticks, ended) in results["idle"]:
        out.append(f"| {state} | {seconds:.0f} | {cpu:.2f} | {ticks:.0f} | {switches} | {ended} |")
    return "\n".join(out) + "\n"


def headline(results):
    """The README's performance section: the start-up rows and the largest note."""
    startup = results["startup"]
    median = lambda samples, k: statistics.median(s[k] for s in samples)
    bare, zenity = median(startup["bare Qt window"], 1), median(startup["zenity"], 1)
    out = ["| program | drawn ms | peak MiB | drawn / bare Qt | drawn / zenity |", "|---|---|---|---|---|"]
    for name, samples in startup.items():
        drawn = median(samples, 1)
        out.append(f"| {name} | {drawn:.0f} | {median(samples, 2) / 1024:.1f} | {drawn / bare:.2f} "
                   f"| {drawn / zenity:.2f} |")
    for label, breaks, starts, save in results["sizes"]:
        if label == "16 MiB" and breaks == "CR LF" and save[0] != "refused":
            out.append(f"\nA 16 MiB note: drawn after {median(starts, 1) / 1000:.1f} s, saved in "
                       f"{float(save[1]) / 1000:.2f} s the first time, peak {median(starts, 2) / 1024:.0f} MiB.")
    for state, (seconds, cpu, switches, ticks, ended) in results["idle"]:
        if state == "unarmed":
            plural = "" if switches == 1 else "es"
            out.append(f"Idle for {seconds:.0f} s with its window open: {cpu:.1f} ms of CPU, {switches} context "
                       f"switch{plural}.")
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
    (HERE / "README.md").write_text(text)
    update_readme(results)
    print(text)


if __name__ == "__main__":
    main()
