# SPDX-License-Identifier: MIT
"""Editing and saving the note, the about box and the check box, through the real window."""

import unittest

from harness import E2ETestCase
from stories.edit import CancelStories, CheckBoxStories, EditStories, MissingNoteStories
from stories.window import AboutBoxStories


class EditTest(EditStories, E2ETestCase):
    pass


class CancelTest(CancelStories, E2ETestCase):
    pass


class MissingNoteTest(MissingNoteStories, E2ETestCase):
    pass


class AboutBoxTest(AboutBoxStories, E2ETestCase):
    pass


class CheckBoxTest(CheckBoxStories, E2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
