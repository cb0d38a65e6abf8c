#!/usr/bin/env python3
"""The copyright checker finds each fault it is there for, and passes a sound file; then the
package's own copyright file, and the Debian ones it was written from, pass it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_dep5 import check  # noqa: E402

SOUND = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Example

Files: *
Copyright: 2026 Someone
License: Own or LGPL-3

License: Own
 All rights reserved.

License: LGPL-3
 On Debian systems, see /usr/share/common-licenses/LGPL-3.
Comment: A library.
"""


class CheckDep5(unittest.TestCase):
    def test_sound_file_passes(self):
        self.assertEqual(check(SOUND), [])

    def test_each_fault_is_found(self):
        cases = {
            "wrong format": (SOUND.replace("format/1.0/", "format/0.9/"), "Format"),
            "licence without text": (SOUND.replace("License: Own\n All rights reserved.\n\n", ""),
                                     "licence Own is named but its text is nowhere"),
            "text given twice": (SOUND + "\nLicense: Own\n Again.\n", "one is enough"),
            "white space on a blank line": (SOUND.replace("Someone\nLicense: Own or LGPL-3\n\n",
                                                          "Someone\nLicense: Own or LGPL-3\n \n"),
                                            "blank line holds white space"),
            "Files without Copyright": (SOUND.replace("Copyright: 2026 Someone\n", ""),
                                        "without copyright"),
            "misspelt field": (SOUND.replace("Comment: A library.", "Licence: A library."),
                               "unknown field licence"),
            "licence paragraph without text": (SOUND.replace(" All rights reserved.\n", ""),
                                               "has no text"),
            "no Files paragraph": (SOUND.split("\nFiles:")[0] + "\n", "no Files paragraph"),
            "stray line": (SOUND.replace("Copyright: 2026 Someone", "Copyright 2026 Someone"),
                           "neither a field nor a continuation line"),
            "field twice": (SOUND.replace("Copyright: 2026 Someone",
                                          "Copyright: 2026 Someone\nCopyright: 2025 Other"),
                            "appears twice"),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                faults = check(text)
                self.assertTrue(any(expected in f for f in faults), faults)

    def test_real_files_pass(self):
        here = os.path.dirname(os.path.abspath(__file__))
        files = [os.path.join(here, "..", "..", "packaging", "copyright")]
        # Debian's own machine-readable files, where installed: the checker is no stricter
        # than the format.
        for pkg in ("libharfbuzz0b", "libfreetype6", "libsqlite3-0", "libicu72", "libqt6core6"):
            path = f"/usr/share/doc/{pkg}/copyright"
            if os.path.exists(path):
                files.append(path)
        for path in files:
            with self.subTest(path), open(path, encoding="utf-8") as f:
                self.assertEqual(check(f.read()), [])


if __name__ == "__main__":
    unittest.main()
