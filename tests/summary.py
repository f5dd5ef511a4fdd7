#!/usr/bin/python3
"""The closing summary of scripts/test, from the JUnit files ctest wrote:
how many tests ran, passed, failed and were skipped in each pass, with each
skip's cause, and any case a passing test reports as skipped.

Usage: summary.py NAME=JUNIT.xml ...  Prints the summary; exits 1 when a
test failed or a file is missing."""
import re
import sys
import xml.etree.ElementTree as ET


def cause(case):
    """The reason a skipped test gave, from its own output."""
    out = case.findtext("system-out") or ""
    m = re.search(r"^SKIP: (.*)$", out, re.M)
    if m:
        return m.group(1)
    m = re.search(r"Skipped\n(.+)", out)
    if m:
        return m.group(1).strip()
    s = case.find("skipped")
    return (s.get("message") if s is not None else None) or "no reason given"


def main():
    totals = [0, 0, 0]
    bad = False
    for arg in sys.argv[1:]:
        name, path = arg.split("=", 1)
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print("%s: no results (%s)" % (name, e))
            bad = True
            continue
        passed, failed, skipped, notes = [], [], [], []
        for c in cases:
            status = c.get("status")
            if status == "run":
                passed.append(c)
                for line in re.findall(r"^SKIP: (.*)$", c.findtext("system-out") or "", re.M):
                    notes.append("%s: a case skipped: %s" % (c.get("name"), line))
            elif status in ("notrun", "disabled"):
                skipped.append(c)
            else:
                failed.append(c)
        ran = len(passed) + len(failed)
        print("%s: %d ran, %d passed, %d failed, %d skipped"
              % (name, ran, len(passed), len(failed), len(skipped)))
        for c in failed:
            print("  failed: " + c.get("name"))
        for c in skipped:
            print("  skipped: %s: %s" % (c.get("name"), cause(c)))
        for n in notes:
            print("  " + n)
        totals[0] += len(passed)
        totals[1] += len(failed)
        totals[2] += len(skipped)
        bad = bad or bool(failed)
    print("Summary: %d passed, %d failed, %d skipped" % tuple(totals))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
