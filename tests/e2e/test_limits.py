# SPDX-License-Identifier: MIT
"""Few file descriptors: a start that cannot run says "Application Error" with the reason and ends
with exit code 1; once the window is up, a step that finds no descriptor free shows its error box,
drawn and closable, and the program goes on.

On a 2-core machine (Xvfb, metacity, no session bus) the limits fall like this: 3 the dynamic
loader fails (exit code 127, before the program runs); 4 the signal pipe; 5 and 6 Qt's platform
plugin; 7 and 8 the main thread's wake-up pipe; 9 nothing left after Qt's start; 10 the wake-up
pipe of a painting thread; then the note's load or the setting file's read finds none (its box,
then the window or a painting thread's Application Error), until the window comes up. How many
threads Qt starts before the window depends on the machine, so the limits are found, not fixed.
"""

import os
import resource
import signal

from harness import (BOX_TITLE, CHECK_BOX_INDICATOR, MAIN_TITLE, MEMO, NOTE, SAVE_BUTTON, SETTING,
                     WINDOW_TIMEOUT, E2ETestCase, centre, poll_until)

# Far above the smallest limit that runs on any machine the tests meet.
HIGHEST_TRIED = 40


class DescriptorLimitTest(E2ETestCase):
    def launch_with_descriptors(self, count):
        return self.launch(rlimits={resource.RLIMIT_NOFILE: (count, count)})

    def start_or_fail(self, count):
        """Starts the program with count descriptors: what came first (an exit, an error box
        before the window, or the main window) and that window or box."""
        self.files()
        program = self.launch_with_descriptors(count)

        def outcome():
            if program.poll() is not None:
                return "ended"
            if self.x.windows(BOX_TITLE):
                return "box"
            return self.x.windows(MAIN_TITLE) and "window"

        first = poll_until(outcome, WINDOW_TIMEOUT, 0.05, f"an exit, a box or a window with {count} descriptors")
        if first == "ended":
            return program, first, None
        if first == "box":
            return program, first, self.wait_box(program)
        try:
            return program, first, self.main_window(program)
        except AssertionError:
            if program.poll() is None:
                raise
            return program, "ended", None  # a thread of Qt's painting found no descriptor

    def assert_application_error(self, program):
        stderr = program.stderr_text()
        self.assertEqual(program.wait(10), 1, stderr)
        lines = stderr.splitlines()
        self.assertIn("Application Error", lines, stderr)
        # The reason follows the heading.
        reason = lines[lines.index("Application Error") + 1:]
        self.assertTrue(any(line.strip() for line in reason), stderr)
        self.assertEqual(self.read(SETTING), b"0\r\n")

    def smallest_limit_that_runs(self):
        """Every smaller limit, from the one the dynamic loader needs, is an Application Error, or
        a start whose file steps find no descriptor: each step's box, drawn and closable, and then
        the window or an Application Error. The smallest limit that runs shows the window with no box."""
        for count in range(4, HIGHEST_TRIED):
            with self.case(nofile=count):
                program, first, window = self.start_or_fail(count)
                if first == "window":
                    return count
                if first == "ended":
                    self.assert_application_error(program)
                    continue
                self.assertIn(self.x.message_box_text(window), ("Cannot open file kavor_l.dat.", "Too many open files."))
                self.x.activate(window)
                self.x.key("Return")
                self.assert_box_closes(window)
                # Then the window, or an Application Error where a painting thread finds none.
                after = poll_until(lambda: "ended" if program.poll() is not None else self.x.windows(MAIN_TITLE) and "window",
                                   WINDOW_TIMEOUT, 0.05, "an exit or the window after the box")
                if after == "ended":
                    self.assert_application_error(program)
                    continue
                program.process.send_signal(signal.SIGTERM)
                self.assertEqual(program.wait(10), 0)
        self.fail(f"no window with up to {HIGHEST_TRIED} descriptors")

    def answer_box(self, program, message):
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), message)
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)

    def test_each_limit_fails_clearly_or_runs(self):
        smallest = self.smallest_limit_that_runs()
        self.new_dir()
        program, first, window = self.start_or_fail(smallest)
        self.assertEqual(first, "window", f"no window with {smallest} descriptors the second time")
        # The start's file steps gave back the descriptors they used; where nothing else took them
        # since (how many threads Qt paints in depends on the cores), the limit falls to what is
        # open now, so that the steps below find none free.
        held = len(os.listdir(f"/proc/{program.process.pid}/fd"))
        self.assertLessEqual(held, smallest)
        resource.prlimit(program.process.pid, resource.RLIMIT_NOFILE, (held, held))

        self.enter_edit_mode(window)
        self.x.click(window, centre(MEMO))
        self.x.key("ctrl+End")
        self.x.type("dal")
        self.x.click(window, centre(SAVE_BUTTON))
        self.answer_box(program, "Cannot create file kavor_l.dat.")
        self.assertTrue(self.banner_shown(window), "the failed save left edit mode")
        self.assertEqual(self.read(NOTE), b"Ahoj\r\n")
        self.assertEqual(self.memo_text(window), "Ahoj\ndal")

        self.x.click(window, centre(CHECK_BOX_INDICATOR))
        self.answer_box(program, "Too many open files.")
        self.assertEqual(self.read(SETTING), b"0\r\n")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([NOTE, SETTING]))

        self.assertIsNone(program.poll(), "the program ended")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0)


MiB = 1024 * 1024


class AddressSpaceLimitTest(E2ETestCase):
    """Under an address-space limit a note that cannot be held is refused like one beyond the
    capacity: the box, then the window as after any failed load, and no crash."""

    def smallest_limit_for_a_short_note(self):
        """The smallest address-space limit, in steps of 32 MiB, under which a start on a short
        note shows its window. Qt's threads reserve room per core, so it is found, not fixed."""
        for limit in range(128 * MiB, 1024 * MiB, 32 * MiB):
            self.new_dir()
            self.files()
            program = self.launch(rlimits={resource.RLIMIT_AS: (limit, limit)})
            # A window that shows but cannot hand its text over (the clipboard needs room too)
            # is no start that runs.
            try:
                window = poll_until(lambda: self.x.windows(MAIN_TITLE), 5, 0.1, "the main window")[0]
                works = self.memo_text(window) == "Ahoj\n"
            except (AssertionError, TimeoutError):
                works = False
            if not works:
                program.stop()
                continue
            program.process.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(10), 0)
            return limit
        self.fail("no start on a short note under 1 GiB of address space")

    def test_a_note_that_cannot_be_held_is_refused(self):
        limit = self.smallest_limit_for_a_short_note()
        # A long note within the capacity (8 MiB), which needs far more than that room.
        self.new_dir()
        line = "Zítra v 8:00 porada v zasedačce, kůň úpěl ďábelské ódy. ".encode("cp1250") * 2 + b"\r\n"
        self.files(note=line * (7 * MiB // len(line)))
        program = self.launch(rlimits={resource.RLIMIT_AS: (limit, limit)})
        box = self.wait_box(program)
        self.assertEqual(self.x.message_box_text(box), "Text exceeds memo capacity.")
        self.x.activate(box)
        self.x.key("Return")
        self.assert_box_closes(box)
        window = self.main_window(program)
        self.assertEqual(self.memo_text(window), "Memo1\n")
        self.assertIsNone(program.poll(), "the program ended")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
