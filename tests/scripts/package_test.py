#!/usr/bin/env python3
"""The package script, on a stand-in build: what the zip holds, the guide's
encoding and content, and the same bytes from the same build; and the order
of the MSI's steps."""

import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from xml.etree import ElementTree

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True
sys.path.insert(0, str(TOP / "scripts"))
import package_msi  # noqa: E402
import profiles  # noqa: E402
import validate_msi  # noqa: E402

PROFILES = profiles.load()
EPOCH = 1700000000  # 2023-11-14 22:13:20 UTC


class Package(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.build = pathlib.Path(self.folder.name) / "build"
        (self.build / "bin").mkdir(parents=True)
        (self.build / "CMakeCache.txt").write_text("CMAKE_PROJECT_VERSION:STATIC=9.8.7\n")
        for p in PROFILES:
            (self.build / "bin" / f"{p.deliverable}.exe").write_bytes(b"MZ" + p.deliverable.encode())

    def tearDown(self):
        self.folder.cleanup()

    def package(self, name, epoch=EPOCH):
        out = pathlib.Path(self.folder.name) / name
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        result = subprocess.run([sys.executable, str(TOP / "scripts" / "package.py"), "--build", str(self.build),
                                 "--out", str(out)], env=environment, capture_output=True, text=True)
        return result, out

    def test_holds_the_twelve_programs_and_the_guide_sorted_in_one_folder(self):
        result, out = self.package("a.zip")
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as archive:
            names = archive.namelist()
            wanted = sorted(["LEIA-ME.txt"] + [f"{p.deliverable}.exe" for p in PROFILES])
            self.assertEqual(names, [f"zandolir-launchers-9.8.7/{n}" for n in wanted])
            for p in PROFILES:
                self.assertEqual(archive.read(f"zandolir-launchers-9.8.7/{p.deliverable}.exe"),
                                 b"MZ" + p.deliverable.encode())
            for entry in archive.infolist():
                self.assertEqual(entry.date_time, time.gmtime(EPOCH)[:6], entry.filename)

    def test_the_same_build_gives_the_same_bytes(self):
        first, a = self.package("a.zip")
        second, b = self.package("b.zip")
        self.assertEqual((first.returncode, second.returncode), (0, 0))
        self.assertEqual(a.read_bytes(), b.read_bytes())

    def test_the_guide_is_code_page_1252_with_cr_lf_and_names_every_path_file(self):
        result, out = self.package("a.zip")
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as archive:
            raw = archive.read("zandolir-launchers-9.8.7/LEIA-ME.txt")
        self.assertNotIn(b"\xef\xbb\xbf", raw, "UTF-8")
        self.assertIsNone(re.search(rb"(?<!\r)\n", raw), "a line end without CR")
        self.assertIsNone(re.search(rb"\r(?!\n)", raw), "a lone CR")
        text = raw.decode("cp1252")
        self.assertIn("Atenção", text)
        self.assertIn("9.8.7", text)
        self.assertIn("c:\\zandolir", text)
        for p in PROFILES:
            row = re.search(rf"^{p.deliverable}\.exe +(\S+) +(.+)$", text, re.MULTILINE)
            self.assertIsNotNone(row, p.deliverable)
            self.assertEqual(row.group(1), p.path_file_name)
            self.assertEqual(row.group(2).strip(),
                             f"{p.warning_file.decode('cp1252')}, {p.warning_program.decode('cp1252')}")
        for code in ("0", "1", "2"):
            self.assertRegex(text, rf"(?m)^ +{code} +\S", f"exit code {code}")
        self.assertNotRegex(text, r"@[A-Z_]+@", "a placeholder left")

    def test_a_missing_program_fails_and_leaves_no_zip(self):
        (self.build / "bin" / f"{PROFILES[-1].deliverable}.exe").unlink()
        result, out = self.package("a.zip")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(PROFILES[-1].deliverable, result.stderr)
        self.assertFalse(out.exists())


def versioned(version):
    """A stand-in program whose version resource says VERSION (X.Y.Z.W)."""
    parts = [int(n) for n in version.split(".")]
    fixed = struct.pack("<IIII", 0xFEEF04BD, 0x10000, parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
    return b"MZ" + b"\0" * 62 + fixed


def stand_in_msi(folder, odd=None, odd_version=None):
    """Runs package_msi.py on a stand-in win32 build at 9.8.7 in folder, one
    program (odd) at another version if given: the result and the package."""
    build = pathlib.Path(folder) / "build"
    (build / "bin").mkdir(parents=True)
    (build / "resources").mkdir()
    (build / "CMakeCache.txt").write_text("CMAKE_PROJECT_VERSION:STATIC=9.8.7\n")
    names = [f"{p.deliverable}.exe" for p in PROFILES] + ["GravaCaminho.exe", "Mensagens.dll"]
    for name in names:
        (build / "bin" / name).write_bytes(versioned(odd_version if name == odd else "9.8.7.0"))
    (build / "bin" / "VerificaCaminhos.dll").write_bytes(versioned("9.8.7.0"))
    for p in PROFILES:
        (build / "resources" / f"{p.deliverable}.ico").write_bytes(b"\0\0\1\0")
    out = pathlib.Path(folder) / "a.msi"
    result = subprocess.run([sys.executable, str(TOP / "scripts" / "package_msi.py"), "--build", str(build),
                             "--out", str(out)], capture_output=True, text=True,
                            env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)))
    return result, out


class MsiVersion(unittest.TestCase):
    """No package holds programs of a version other than its own: Windows
    Installer would keep an installed file of an equal or higher version at
    costing, and the upgrade would then remove it."""

    def test_programs_of_another_version_are_refused_and_no_package_made(self):
        for programs, odd in (("9.8.6.0", "LaunchTavrelin.exe"), ("9.8.8.0", "GravaCaminho.exe"),
                              ("9.8.7.1", "LaunchWexmandil.exe"), ("9.8.6.0", "Mensagens.dll")):
            with self.subTest(programs), tempfile.TemporaryDirectory() as folder:
                result, out = stand_in_msi(folder, odd, programs)
                self.assertNotEqual(result.returncode, 0)
                # What differs: the package's version, what the programs must say, and what each says.
                self.assertIn("the package's version is 9.8.7", result.stderr)
                self.assertIn(f"must say 9.8.7.0, but they say: {odd} {programs}.", result.stderr)
                self.assertFalse(out.exists())


class MsiTables(unittest.TestCase):
    """The built package's own tables: the path properties and the lock reach
    the local system's actions only from an administrator, and each action
    that writes, locks or commits runs only on its own property."""

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as folder:
            result, out = stand_in_msi(folder)
            if result.returncode != 0:
                raise AssertionError(result.stderr)
            cls.db = validate_msi.load(out)

    def test_no_path_property_nor_the_lock_is_a_restricted_public_property(self):
        secure = self.db.property("SecureCustomProperties").split(";")
        for p in PROFILES:
            self.assertNotIn(f"CAMINHO_{p.module.upper()}", secure)
        self.assertNotIn("PROTEGER_CAMINHOS", secure)
        self.assertEqual([name for name in secure if name.startswith("CAMINHO_")], [])
        self.assertIsNone(self.db.property("EnableUserControl"))
        # What FindRelatedProducts sets for an upgrade stays secure (ICE61).
        actions = {row["ActionProperty"] for row in self.db.rows("Upgrade")}
        self.assertEqual(actions, {"WIX_UPGRADE_DETECTED", "WIX_DOWNGRADE_DETECTED"})
        self.assertEqual(sorted(secure), sorted(actions))

    def test_each_action_of_the_local_system_runs_only_on_its_own_property(self):
        installing = 'NOT REMOVE~="ALL"'
        wanted = {}
        for p in PROFILES:
            for kind in ("Desfazer", "Gravar"):
                wanted[f"{kind}Caminho{p.module}"] = f"CAMINHO_{p.module.upper()} AND {installing}"
        for action in ("DesfazerProtecao", "ProtegerCaminhos"):
            wanted[action] = f'PROTEGER_CAMINHOS="1" AND {installing}'
        # CaminhosDados: set by the check only when it saw a CAMINHO_ value.
        wanted["ConcluirCaminhos"] = f'(CaminhosDados OR PROTEGER_CAMINHOS="1") AND {installing}'
        conditions = {row["Action"]: row["Condition"] for row in self.db.rows("InstallExecuteSequence")}
        for action, condition in wanted.items():
            with self.subTest(action):
                self.assertEqual(conditions.get(action), condition)
        # Every action that runs GravaCaminho as the local system is one of them.
        system = {row["Action"] for row in self.db.rows("CustomAction")
                  if int(row["Type"]) & validate_msi.NO_IMPERSONATE}
        self.assertEqual(system, set(wanted))

    def test_the_package_passes_its_validation(self):
        self.assertEqual(validate_msi.validate(self.db), [])


class MsiSequence(unittest.TestCase):
    """The MSI's own steps, numbered among the standard ones: InstallInitialize
    1500, ProcessComponents 1600, the first that changes the installation."""

    def setUp(self):
        root = ElementTree.fromstring(package_msi.wxs(PROFILES, "9.8.7"))
        space = {"w": "http://schemas.microsoft.com/wix/2006/wi"}
        self.at = {(step.get("Action") or step.tag.split("}")[1]): int(step.get("Sequence"))
                   for step in root.find("w:Product/w:InstallExecuteSequence", space)}
        self.commands = {action.get("Id"): action.get("ExeCommand")
                         for action in root.iterfind("w:Product/w:CustomAction", space)}
        self.conditions = {step.get("Action"): step.text
                           for step in root.find("w:Product/w:InstallExecuteSequence", space)}

    def test_the_check_comes_before_the_transaction(self):
        self.assertLess(self.at["VerificarCaminhos"], 1500)

    def test_the_lock_then_the_writes_run_first_in_the_transaction(self):
        writes = [self.at[f"{kind}Caminho{p.module}"] for p in PROFILES for kind in ("Desfazer", "Gravar")]
        self.assertLess(1500, self.at["ProtegerCaminhos"])
        self.assertLess(self.at["ProtegerCaminhos"], min(writes))
        self.assertLess(max(writes), self.at["InstallExecute"])
        self.assertLess(self.at["ConcluirCaminhos"], self.at["InstallExecute"])
        self.assertLess(self.at["InstallExecute"], 1600)

    def test_the_lock_keeps_what_it_changes_and_its_rollback_comes_before_it(self):
        self.assertEqual(self.commands["ProtegerCaminhos"], "/msi /proteger [MarcaDaInstalacao]")
        self.assertEqual(self.commands["DesfazerProtecao"], "/desfazer /proteger [MarcaDaInstalacao]")
        self.assertLess(1500, self.at["DesfazerProtecao"])
        self.assertLess(self.at["DesfazerProtecao"], self.at["ProtegerCaminhos"])
        self.assertEqual(self.conditions["DesfazerProtecao"], self.conditions["ProtegerCaminhos"])

    def test_the_commit_drops_what_the_lock_kept_also_when_only_the_lock_was_asked(self):
        self.assertIn('PROTEGER_CAMINHOS="1"', self.conditions["ConcluirCaminhos"])

    def test_an_earlier_version_is_removed_right_after_the_writes_have_run(self):
        self.assertIn("RemoveExistingProducts", self.at)
        self.assertEqual(self.at["RemoveExistingProducts"], self.at["InstallExecute"] + 1)

    def test_each_write_gets_the_value_inside_the_quotes_that_the_check_assumes(self):
        for p in PROFILES:
            self.assertEqual(self.commands[f"GravarCaminho{p.module}"],
                             f'/msi {p.module} "[CAMINHO_{p.module.upper()}]"')


if __name__ == "__main__":
    unittest.main()
