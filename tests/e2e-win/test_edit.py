# SPDX-License-Identifier: MIT
"""Editing, saving and cancelling the note through the real window, under wine."""

import unittest

from winharness import WinE2ETestCase  # sets the path to ../e2e first

from stories.edit import CancelStories, EditStories, MissingNoteStories


class EditTest(EditStories, WinE2ETestCase):
    pass


class CancelTest(CancelStories, WinE2ETestCase):
    pass


class MissingNoteTest(MissingNoteStories, WinE2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
