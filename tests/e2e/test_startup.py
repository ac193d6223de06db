# SPDX-License-Identifier: MIT
"""Starts on broken files: one error box before the main window, then a usable program."""

import unittest

from harness import E2ETestCase
from stories.startup import StartStories


class StartErrorTest(StartStories, E2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
