#!/usr/bin/env python3
"""The README's table of the twelve programs says what profiles.def says,
every relative link of the README and docs/ leads to a file, and to a heading
when it names one, and every test they name by its GoogleTest name exists."""

import pathlib
import re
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


PAGES = [TOP / "README.md", *sorted((TOP / "docs").glob("**/*.md"))]
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*(?:<([^>]*)>|([^\s)]*))(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?", re.MULTILINE)
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
EXTERNAL = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*:|//)")


def prose_lines(text, blank_spans=True):
    """The lines outside code blocks, numbered from 1, with code spans blanked."""
    fenced = False
    in_block = False
    previous_blank = True
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith(("```", "~~~")):
            fenced = not fenced
            continue
        blank = not line.strip()
        # An indented block starts after a blank line and runs until prose.
        in_block = (in_block or previous_blank) and (line.startswith(("    ", "\t")) or (in_block and blank))
        previous_blank = blank
        if fenced or in_block:
            continue
        yield number, re.sub(r"(`+).*?\1", "", line) if blank_spans else line


def link_targets(text):
    """Every link and picture target of a Markdown page, with its line."""
    for number, line in prose_lines(text):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1) if match.group(1) is not None else match.group(2)
        for match in REFERENCE.finditer(line):
            yield number, match.group(1)


def anchors(text):
    """The anchors GitHub makes of a page's headings."""
    seen = {}
    for _, line in prose_lines(text, blank_spans=False):
        match = HEADING.match(line)
        if not match:
            continue
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", match.group(1))
        slug = re.sub(r"[^\w\- ]", "", title.replace("`", "").lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        yield slug if count == 0 else f"{slug}-{count}"


def broken_links(page):
    """Each relative link of the page that leads nowhere, said in a line."""
    text = page.read_text(encoding="utf-8")
    for number, target in link_targets(text):
        if not target or EXTERNAL.match(target):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page
        name = f"{page.relative_to(TOP)}:{number}: {target}"
        if not where.exists():
            yield f"{name}: no such file"
        elif anchor and where.suffix == ".md" and anchor not in set(anchors(where.read_text(encoding="utf-8"))):
            yield f"{name}: no such heading"


# A GoogleTest test as the sources declare it, and as a page quotes it.
DECLARED_TEST = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")
QUOTED_TEST = re.compile(r"`([A-Z]\w*)\.([A-Z]\w*)`")


def declared_tests():
    tests = set()
    for source in (TOP / "tests").rglob("*.cpp"):
        tests.update(DECLARED_TEST.findall(source.read_text(encoding="utf-8", errors="replace")))
    return tests


def stale_test_names(page, tests):
    """Each `Suite.Test` the page quotes, of a suite the tests declare, that
    names no test of it."""
    suites = {suite for suite, _ in tests}
    for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
        for suite, name in QUOTED_TEST.findall(line):
            if suite in suites and (suite, name) not in tests:
                yield f"{page.relative_to(TOP)}:{number}: {suite}.{name}: no such test"


class QuotedFigures(unittest.TestCase):
    def test_every_test_a_page_names_exists(self):
        tests = declared_tests()
        self.assertEqual([line for page in PAGES for line in stale_test_names(page, tests)], [])


class ReadmeLinks(unittest.TestCase):
    def test_every_relative_link_leads_to_a_file_and_heading_that_exist(self):
        broken = [line for page in PAGES for line in broken_links(page)]
        self.assertEqual(broken, [])

    def test_every_page_in_docs_is_linked_from_the_readme(self):
        readme = (TOP / "README.md").read_text(encoding="utf-8")
        linked = {(TOP / target.partition("#")[0]).resolve() for _, target in link_targets(readme)}
        for page in PAGES[1:]:
            self.assertTrue(page.resolve() in linked, f"{page.relative_to(TOP)} is not linked from the README")

    def test_links_are_read_as_markdown_writes_them(self):
        cases = [
            ("[a](b.md)", ["b.md"]),
            ("![a picture](images/x.png)", ["images/x.png"]),
            ("see [the part](faults.md#notes) and [this](#here)", ["faults.md#notes", "#here"]),
            ('[a](<b c.md> "title")', ["b c.md"]),
            ("[a]: docs/x.md", ["docs/x.md"]),
            ("`[not](a-link.md)` but [one](c.md)", ["c.md"]),
            ("text\n\n    [code](block.md)\n\n[after](d.md)", ["d.md"]),
            ("```\n[fenced](e.md)\n```\n[f](f.md)", ["f.md"]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual([target for _, target in link_targets(text)], expected)

    def test_anchors_are_named_as_github_names_them(self):
        text = ("# Build and test (Debian 12)\n## The administrators' installer (MSI)\n"
                "## Tests\n## Tests\n## `ctest` runs\n")
        self.assertEqual(list(anchors(text)), [
            "build-and-test-debian-12", "the-administrators-installer-msi", "tests", "tests-1", "ctest-runs"])


if __name__ == "__main__":
    unittest.main()
