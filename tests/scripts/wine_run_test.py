#!/usr/bin/env python3
"""The test programs' way into Wine: when Wine's loader aborts a process on its
way out, the program's own report decides, and only a report that passed."""

import os
import pathlib
import subprocess
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
ABORT = ("Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: "
         "Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n")
PASSED = "[==========] 3 tests from 1 test suite ran. (5 ms total)\n[  PASSED  ] 3 tests.\n"
FAILED = ("[==========] 3 tests from 1 test suite ran. (5 ms total)\n[  PASSED  ] 2 tests.\n"
          "[  FAILED  ] 1 test, listed below:\n[  FAILED  ] Suite.Case\n")
LISTING = "Suite.\n  Case\n"


class WineRun(unittest.TestCase):
    def run_with(self, stdout, stderr, status, *args):
        """Runs the script on a stand-in Wine that prints and ends as given."""
        with tempfile.TemporaryDirectory() as folder:
            wine = pathlib.Path(folder) / "wine"
            (pathlib.Path(folder) / "out").write_text(stdout)
            (pathlib.Path(folder) / "err").write_text(stderr)
            wine.write_text(f'#!/bin/sh\ncat "{folder}/out"; cat "{folder}/err" >&2; exit {status}\n')
            wine.chmod(0o755)
            result = subprocess.run([str(TOP / "scripts" / "wine-run.sh"), "program.exe", *args],
                                    env=dict(os.environ, WINE_RUN_WINE=str(wine)), capture_output=True, text=True)
        self.assertEqual(result.stdout, stdout, "the program's output passes through")
        self.assertIn(stderr, result.stderr)
        return result.returncode

    def test_the_abort_after_a_report_that_passed_is_taken_as_passed(self):
        self.assertEqual(self.run_with(PASSED, ABORT, 127), 0)
        self.assertEqual(self.run_with(LISTING, ABORT, 127, "--gtest_list_tests"), 0)

    def test_every_other_end_stays_as_it_came(self):
        cases = [
            ("a report that names a failure", FAILED, ABORT, 127, ()),
            ("no report: the program never finished", "[ RUN      ] Suite.Case\n", ABORT, 127, ()),
            ("an empty listing", "", ABORT, 127, ("--gtest_list_tests",)),
            ("127 without the abort", PASSED, "wine: could not load kernel32.dll\n", 127, ()),
            ("the abort with another status", PASSED, ABORT, 134, ()),
            ("a failure of the program itself", FAILED, "", 1, ()),
            ("a pass", PASSED, "", 0, ()),
        ]
        for what, stdout, stderr, status, args in cases:
            with self.subTest(what):
                self.assertEqual(self.run_with(stdout, stderr, status, *args), status)


if __name__ == "__main__":
    unittest.main()
