# SPDX-License-Identifier: MIT
"""The user stories both programs play, written once: each is a mixin of test methods that a
suite binds to its driver, the test case class that runs its program (harness.E2ETestCase for
the Linux program, winharness.WinE2ETestCase for the Windows one under wine).

A driver gives the stories these, each as a person would do or see it on that system:
    system                              "Linux" or "Windows": the key of a table's system data
    files, write, read, snapshot        the scratch folder's files
    launch, start, main_window          a run in the scratch folder, its settled main window
    x.click(window, point), x.key, x.type, x.request_close, x.send_delete_window
    memo_text, replace_memo_text        the memo's whole text, copied out and entered
    enter_edit_mode, save, click_check_box
    ticked, banner_shown                the window's state, read from its pixels
    wait_box, assert_box_says, assert_boxes_seen, box_lines, close_box, assert_box_closes
    program.wait, program.poll          the exit code
    failure_text                        what the program said, for a failure's message
What only one system has stays in that system's suite."""
