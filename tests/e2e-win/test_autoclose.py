# SPDX-License-Identifier: MIT
"""The ten-second auto-close armed by the setting file, under wine. Each run lasts about ten
seconds."""

import unittest

from winharness import WinE2ETestCase  # sets the path to ../e2e first

from stories.autoclose import AutoCloseStories, StaysOpenStories


class AutoCloseTest(AutoCloseStories, WinE2ETestCase):
    pass


class StaysOpenTest(StaysOpenStories, WinE2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
