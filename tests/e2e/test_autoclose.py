# SPDX-License-Identifier: MIT
"""The ten-second auto-close armed by the setting file. Each run here lasts about ten seconds."""

import unittest

from harness import E2ETestCase
from stories.autoclose import AutoCloseStories, StaysOpenStories


class AutoCloseTest(AutoCloseStories, E2ETestCase):
    pass


class StaysOpenTest(StaysOpenStories, E2ETestCase):
    pass


if __name__ == "__main__":
    unittest.main()
