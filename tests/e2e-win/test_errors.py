# SPDX-License-Identifier: MIT
"""Broken files: each error box, before the main window when the start fails; and the check box,
under wine."""

import unittest

from winharness import WinE2ETestCase  # sets the path to ../e2e first

from stories.edit import CheckBoxStories
from stories.startup import StartStories


class StartErrorTest(StartStories, WinE2ETestCase):
    pass


class CheckBoxTest(CheckBoxStories, WinE2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
