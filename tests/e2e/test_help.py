"""The help path: "help" alone prints the banner and the six usage lines."""

import os
import unittest

from harness import BANNER, COLOUR, TavrinTestCase, run_tavrin

# The six lines as they reach standard error, in the form this build's colour
# setting selects; the file holds the coloured form, which without its escapes
# is the plain one.  Also what the scan's key prompt shows for "h".
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "help.txt"),
          "rb") as _file:
    HELP = _file.read()
if not COLOUR:
    HELP = HELP.replace(b"\033[1m", b"").replace(b"\033[0m", b"")


class HelpTest(TavrinTestCase):
    def test_help_alone_prints_the_banner_and_the_six_lines(self):
        result = run_tavrin(["help"], stdin=b"h")
        self.assertRun(result, stdout=b"", stderr=BANNER + HELP, returncode=0)


if __name__ == "__main__":
    unittest.main()
