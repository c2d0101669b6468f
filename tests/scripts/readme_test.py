#!/usr/bin/env python3
"""The README's table of the twelve programs says what profiles.def says."""

import pathlib
import sys
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True
sys.path.insert(0, str(TOP / "scripts"))
import profiles  # noqa: E402


def readme_rows():
    """The rows of the table in the section on the twelve programs."""
    rows = {}
    text = (TOP / "README.md").read_text(encoding="utf-8")
    section = text.split("## The twelve programs", 1)[1].split("\n## ", 1)[0]
    for line in section.splitlines():
        if line.startswith("| Launch"):
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            rows[cells[0]] = cells
    return rows


class ReadmeTable(unittest.TestCase):
    def test_every_profile_has_its_row_with_its_values(self):
        rows = readme_rows()
        all_profiles = profiles.load()
        self.assertEqual(list(rows), [p.deliverable for p in all_profiles])
        for p in all_profiles:
            warning = f"`{p.warning_file.decode('cp1252')}`, `{p.warning_program.decode('cp1252')}`"
            self.assertEqual(rows[p.deliverable], [
                p.deliverable,
                f"`{p.path_file.decode('cp1252')}`",
                warning,
                p.filter_label.decode("cp1252"),
                f"{p.client_width} × {p.client_height}",
                p.generation.lower(),
            ])

    def test_the_picture_it_shows_is_in_the_repository(self):
        text = (TOP / "README.md").read_text(encoding="utf-8")
        self.assertIn("](docs/images/launcher-icons.png)", text)
        self.assertTrue((TOP / "docs" / "images" / "launcher-icons.png").is_file())


if __name__ == "__main__":
    unittest.main()
