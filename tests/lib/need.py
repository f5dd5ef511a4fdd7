"""What a Python test does when something it needs is not there, as
need.sh does for the shell scripts: a missing package fails the test and
names the package (FRETMOOR_ALLOW_SKIP=1 lets a developer's partial run skip
instead); a server that does not come up fails."""
import os
import shutil
import sys


def need(tool, package, found=None):
    """Ends the test unless TOOL is on the PATH (or FOUND says it is there)."""
    if found is None:
        found = shutil.which(tool) is not None
    if found:
        return
    if os.environ.get("FRETMOOR_ALLOW_SKIP") == "1":
        print("SKIP: %s is not installed (Debian package %s)" % (tool, package))
        sys.exit(77)
    print("FAIL: %s is not installed: install the Debian package %s (scripts/deps does)"
          % (tool, package))
    sys.exit(1)


def broken(why):
    """The test cannot go on: a failure, never a skip."""
    print("FAIL: " + why)
    sys.exit(1)
