# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
"""The installed tree, relative to the prefix: the same for `cmake --install` and the package."""

ICON_SIZES = (16, 32, 48, 64, 128, 256)
DESKTOP_ENTRY = "share/applications/kavorinlumex.desktop"
METAINFO = "share/metainfo/org.example.kavorinlumex.metainfo.xml"
PROGRAMS = ("bin/kavorinlumex", "bin/kavorinlumex-autostart")
MANUAL_PAGES = tuple(f"share/man/{folder}/{page}.1.gz"
                     for folder in ("man1", "cs/man1")
                     for page in ("kavorinlumex", "kavorinlumex-autostart"))
PNG_ICONS = tuple(f"share/icons/hicolor/{size}x{size}/apps/kavorinlumex.png" for size in ICON_SIZES)
SVG_ICON = "share/icons/hicolor/scalable/apps/kavorinlumex.svg"

FILES = frozenset(PROGRAMS + MANUAL_PAGES + PNG_ICONS + (
    DESKTOP_ENTRY,
    METAINFO,
    SVG_ICON,
    "share/doc/kavorinlumex/copyright",
    "share/doc/kavorinlumex/changelog.gz",
))

# The messages a user can meet, as the error box shows them; the manual explains each one.
MESSAGES = (
    "Cannot open file kavor_l.dat.",
    "Cannot create file kavor_l.dat.",
    "Stream write error.",
    "Text exceeds memo capacity.",
    "File not found.",
    "File access denied.",
    "Invalid numeric input.",
    "Invalid filename.",
    "Too many open files.",
    "I/O error",
    "Not enough timers available.",
    "Application Error",
)
