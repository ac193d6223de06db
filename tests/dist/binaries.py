# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""What Debian asks of a program built for it."""

import subprocess


def run(command):
    return subprocess.run(command, capture_output=True, text=True, check=True)


def assert_hardened_and_stripped(test, binary):
    header = run(["readelf", "-hW", binary]).stdout
    test.assertRegex(header, r"Type:\s+DYN", "a position-independent executable")
    dynamic = run(["readelf", "-dW", binary]).stdout
    test.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
    test.assertRegex(dynamic, r"BIND_NOW|FLAGS_1\).*\bNOW\b")
    segments = run(["readelf", "-lW", binary]).stdout
    test.assertIn("GNU_RELRO", segments)
    sections = run(["readelf", "-SW", binary]).stdout
    test.assertNotIn(".symtab", sections, "stripped")
    test.assertNotIn(".debug_info", sections, "stripped")
    symbols = run(["readelf", "--dyn-syms", "-W", binary]).stdout
    test.assertIn("__stack_chk_fail", symbols)
    test.assertRegex(symbols, r"__\w+_chk@", "FORTIFY_SOURCE")
