#!/usr/bin/env python3
"""The README's package lists are the scripts' own: the packages "From
source" tells a reader to install are those scripts/packages.sh builds with,
and the Qt 5 packages it names are those ./test.sh installs for Qt 5.

    readme_packages.py SOURCE_DIR
"""

import pathlib
import re
import subprocess
import sys
import unittest

SOURCE = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent


def script_list(name):
    """The packages of one array in scripts/packages.sh, as bash reads it."""
    line = f'source scripts/packages.sh; printf "%s\\n" "${{{name}[@]}}"'
    result = subprocess.run(["bash", "-c", line], cwd=SOURCE, capture_output=True, text=True, check=True)
    return result.stdout.split()


def readme_section(title):
    text = (SOURCE / "README.md").read_text(encoding="utf-8")
    start = text.index(title)
    following = re.search(r"^#{2,4} ", text[start + len(title):], re.MULTILINE)
    return text[start:start + len(title) + following.start()] if following else text[start:]


class ReadmePackages(unittest.TestCase):
    def test_from_source_installs_the_build_packages(self):
        section = readme_section("### From source")
        installs = re.findall(r"^sudo apt-get install (.+)$", section, re.MULTILINE)
        self.assertEqual(len(installs), 1, installs)
        self.assertEqual(installs[0].split(), script_list("K7_BUILD_PACKAGES"))

    def test_qt5_packages_are_the_scripts(self):
        section = readme_section("#### Qt 6 and Qt 5")
        named = re.search(r"builds\s+everything\s+again\s+with\s+Qt\s+5\s+\(([^)]*)\)", section, re.DOTALL)
        self.assertIsNotNone(named, "the Qt 5 packages are not named")
        self.assertEqual(re.findall(r"`([^`]+)`", named.group(1)), script_list("K7_QT5_PACKAGES"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
