#!/usr/bin/env python3
"""The MSI's validation: a small package laid out as ours passes, and each
rule catches a row that breaks it."""

import pathlib
import sys
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True
sys.path.insert(0, str(TOP / "scripts"))
import validate_msi  # noqa: E402
from validate_msi import Database, Table  # noqa: E402

PRODUCT_VERSION = "2.3.4"
GUID_A = "{11111111-2222-3333-4444-555555555555}"
GUID_B = "{11111111-2222-3333-4444-666666666666}"
GUID_C = "{ABCDEF11-2222-3333-4444-777777777777}"
UPGRADE = "{11111111-2222-3333-4444-888888888888}"

# name: (columns with their msiinfo types, primary keys, rows)
TABLES = {
    "Directory": ("Directory s72 Directory_Parent S72 DefaultDir l255", ["Directory"], [
        ("TARGETDIR", None, "SourceDir"),
        ("ProgramFilesFolder", "TARGETDIR", "."),
        ("INSTALLDIR", "ProgramFilesFolder", "INICIA~1|Inicializadores Zandolir"),
        ("ProgramMenuFolder", "TARGETDIR", "."),
        ("MenuFolder", "ProgramMenuFolder", "INICIA~1|Inicializadores Zandolir"),
        ("ZANDOLIRDIR", "TARGETDIR", "zandolir"),
    ]),
    "Component": ("Component s72 ComponentId S38 Directory_ s72 Attributes i2 Condition S255 KeyPath S72",
                  ["Component"], [
        ("Programa", GUID_A, "INSTALLDIR", 0, None, "Launch.exe"),
        ("Atalho", GUID_B, "MenuFolder", 4, None, "AtalhoChave"),
        ("Pasta", GUID_C, "ZANDOLIRDIR", 16, None, None),
    ]),
    "CreateFolder": ("Directory_ s72 Component_ s72", ["Directory_", "Component_"], [("ZANDOLIRDIR", "Pasta")]),
    "File": ("File s72 Component_ s72 FileName l255 FileSize i4 Version S72 Language S20 Attributes I2 Sequence i4",
             ["File"], [
        ("Launch.exe", "Programa", "LAUNCH~1.EXE|LaunchTavrelin.exe", 100, "2.3.4.0", "1046", 512, 1),
        ("Leia.txt", "Programa", "LEIA-ME.txt", 10, None, None, 512, 2),
    ]),
    "MsiFileHash": ("File_ s72 Options i2 HashPart1 i4 HashPart2 i4 HashPart3 i4 HashPart4 i4", ["File_"], [
        ("Leia.txt", 0, 1, 2, 3, 4),
    ]),
    "Registry": ("Registry s72 Root i2 Key l255 Name L255 Value L0 Component_ s72", ["Registry"], [
        ("AtalhoChave", 1, "Software\\Zandolir", "Atalho", "#1", "Atalho"),
    ]),
    "RemoveFile": ("FileKey s72 Component_ s72 FileName L255 DirProperty s72 InstallMode i2", ["FileKey"], [
        ("MenuFolder", "Atalho", None, "MenuFolder", 2),
    ]),
    "Icon": ("Name s72 Data v0", ["Name"], [("Launch.ico", None)]),
    "Shortcut": ("Shortcut s72 Directory_ s72 Name l128 Component_ s72 Target s72 Arguments S255 Description L255 "
                 "Hotkey I2 Icon_ S72 IconIndex I2 ShowCmd I2 WkDir S72", ["Shortcut"], [
        ("AtalhoTavrelin", "MenuFolder", "MODULO~1|Módulo Tavrelin", "Atalho", "[#Launch.exe]", None, None, None,
         "Launch.ico", None, None, "INSTALLDIR"),
    ]),
    "Feature": ("Feature s38 Feature_Parent S38 Title L64 Description L255 Display I2 Level i2 Directory_ S72 "
                "Attributes i2", ["Feature"], [("Tavrelin", None, "Módulo Tavrelin", None, 2, 1, None, 0)]),
    "FeatureComponents": ("Feature_ s38 Component_ s72", ["Feature_", "Component_"], [
        ("Tavrelin", "Programa"), ("Tavrelin", "Atalho"), ("Tavrelin", "Pasta"),
    ]),
    "Binary": ("Name s72 Data v0", ["Name"], [("Verifica", None), ("Grava", None)]),
    "CustomAction": ("Action s72 Type i2 Source S72 Target S255 ExtendedType I4", ["Action"], [
        ("Verificar", 1, "Verifica", "Verificar", None),
        ("Desfazer", 2 | 0x400 | 0x800 | 0x100, "Grava", "/desfazer", None),
        ("Gravar", 2 | 0x400 | 0x800, "Grava", "/msi", None),
        ("Concluir", 2 | 0x400 | 0x800 | 0x200 | 0x40, "Grava", "/concluir", None),
    ]),
    "InstallExecuteSequence": ("Action s72 Condition S255 Sequence I2", ["Action"], [
        ("FindRelatedProducts", None, 25), ("CostFinalize", None, 1000), ("InstallValidate", None, 1400),
        ("Verificar", 'NOT REMOVE~="ALL"', 1450), ("InstallInitialize", None, 1500),
        ("Desfazer", "CAMINHO_A", 1502), ("Gravar", "CAMINHO_A", 1503), ("Concluir", "CAMINHO_A", 1504),
        ("InstallExecute", None, 1505), ("RemoveExistingProducts", None, 1506), ("InstallFiles", None, 4000),
        ("InstallFinalize", None, 6600),
    ]),
    "Upgrade": ("UpgradeCode s38 VersionMin S20 VersionMax S20 Language S255 Attributes i4 Remove S255 "
                "ActionProperty s72", ["UpgradeCode", "VersionMin", "VersionMax", "Language", "Attributes"], [
        (UPGRADE, None, PRODUCT_VERSION, None, 1, None, "WIX_UPGRADE_DETECTED"),
        (UPGRADE, PRODUCT_VERSION, None, None, 2, None, "WIX_DOWNGRADE_DETECTED"),
    ]),
    "Property": ("Property s72 Value l0", ["Property"], [
        ("ProductVersion", PRODUCT_VERSION), ("ALLUSERS", "1"),
        ("SecureCustomProperties", "WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;CAMINHO_A"),
    ]),
}


def package(**changes):
    """The fixture's tables, with each change applied to a copy: a function
    of the table's rows (as dicts) that returns the new rows."""
    tables = []
    for name, (layout, keys, rows) in TABLES.items():
        pairs = list(zip(layout.split()[0::2], layout.split()[1::2]))
        columns = [c for c, _ in pairs]
        types = [t for _, t in pairs]
        dicts = [{c: (None if v is None else str(v)) for c, v in zip(columns, row)} for row in rows]
        if name in changes:
            dicts = changes[name]([dict(d) for d in dicts])
        tables.append(Table(name, columns, types, keys, dicts))
    tables += changes.get("extra", [])
    return Database(tables)


def replace(key_column, key, **values):
    def change(rows):
        for row in rows:
            if row[key_column] == key:
                row.update(values)
        return rows
    return change


def add(**values):
    return lambda rows: rows + [values]


def drop(key_column, key):
    return lambda rows: [row for row in rows if row[key_column] != key]


# A bad row for each rule: what it changes, and the rule that must catch it.
BAD_ROWS = [
    ("a condition longer than its column", "ICE03",
     {"InstallExecuteSequence": replace("Action", "Concluir", Condition="(" + " OR ".join(["CAMINHO_X"] * 30) + ")")}),
    ("a null where the column takes none", "ICE03", {"File": replace("File", "Leia.txt", FileName=None)}),
    ("a file of a component that does not exist", "ICE03", {"File": replace("File", "Leia.txt",
                                                                              Component_="Outro")}),
    ("a component GUID in lower case", "ICE03", {"Component": replace("Component", "Pasta",
                                                                       ComponentId=GUID_C.lower())}),
    ("a key path that is no file", "ICE03", {"Component": replace("Component", "Programa", KeyPath="Nada.exe")}),
    ("an unbalanced condition", "ICE03", {"InstallExecuteSequence": replace("Action", "Gravar",
                                                                            Condition="(CAMINHO_A")}),
    ("a file name with a colon", "ICE03", {"File": replace("File", "Leia.txt", FileName="LEIA:ME.txt")}),
    ("two components with one GUID", "ICE08", {"Component": replace("Component", "Pasta", ComponentId=GUID_A)}),
    ("a folder key path not in CreateFolder", "ICE18", {"CreateFolder": lambda rows: []}),
    ("two components installing one name", "ICE30",
     {"Component": add(Component="Outro", ComponentId="{11111111-2222-3333-4444-999999999999}",
                       Directory_="INSTALLDIR", Attributes="0", Condition=None, KeyPath="Outro.txt"),
      "File": add(File="Outro.txt", Component_="Outro", FileName="LEIA-ME.txt", FileSize="1", Version=None,
                  Language=None, Attributes="512", Sequence="3")}),
    ("a Start-menu component keyed on HKLM", "ICE38", {"Registry": replace("Registry", "AtalhoChave", Root="2")}),
    ("a Start-menu component keyed on its folder", "ICE38",
     {"Component": replace("Component", "Atalho", Attributes="0", KeyPath=None)}),
    ("a shortcut in a component keyed on a file", "ICE43",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Component_="Programa")}),
    ("a shortcut's icon neither .exe nor .ico", "ICE50",
     {"Icon": add(Name="Launch.png", Data=None), "Shortcut": replace("Shortcut", "AtalhoTavrelin",
                                                                      Icon_="Launch.png")}),
    ("an advertised shortcut whose icon is not its target's kind", "ICE50",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Target="Tavrelin", Component_="Programa")}),
    ("a per-machine value in a Start-menu component", "ICE57",
     {"Registry": add(Registry="Maquina", Root="2", Key="Software\\Zandolir", Name="x", Value="1",
                      Component_="Atalho")}),
    ("a per-user value in a program's component", "ICE57",
     {"Registry": add(Registry="Usuario", Root="1", Key="Software\\Zandolir", Name="x", Value="1",
                      Component_="Programa")}),
    ("a versioned file hashed", "ICE60", {"MsiFileHash": add(File_="Launch.exe", Options="0", HashPart1="1",
                                                              HashPart2="2", HashPart3="3", HashPart4="4")}),
    ("a versioned file with no language", "ICE60", {"File": replace("File", "Launch.exe", Language=None)}),
    ("an upgrade that removes this very version", "ICE61",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", Attributes=str(1 | 0x200))}),
    ("an upgrade property that is not secure", "ICE61",
     {"Property": replace("Property", "SecureCustomProperties", Value="WIX_DOWNGRADE_DETECTED")}),
    ("an upgrade property authored in Property", "ICE61",
     {"Property": add(Property="WIX_UPGRADE_DETECTED", Value="1")}),
    ("the earlier version removed after the files are copied", "ICE63",
     {"InstallExecuteSequence": replace("Action", "RemoveExistingProducts", Sequence="4001")}),
    ("a Start-menu folder never removed", "ICE64", {"RemoveFile": lambda rows: []}),
    ("an immediate action with NoImpersonate", "ICE68",
     {"CustomAction": replace("Action", "Verificar", Type=str(1 | 0x800))}),
    ("an action type that does not exist", "ICE68", {"CustomAction": replace("Action", "Verificar", Type="4")}),
    ("a DLL action in the advertising sequence", "ICE72",
     {"extra": [Table("AdvtExecuteSequence", ["Action", "Condition", "Sequence"], ["s72", "S255", "I2"], ["Action"],
                      [{"Action": "Verificar", "Condition": None, "Sequence": "100"}])]}),
    ("a deferred action before InstallInitialize", "ICE77",
     {"InstallExecuteSequence": replace("Action", "Gravar", Sequence="1460")}),
    ("a rollback action after InstallFinalize", "ICE77",
     {"InstallExecuteSequence": replace("Action", "Desfazer", Sequence="6700")}),
    ("two actions with one number", "ICE82", {"InstallExecuteSequence": replace("Action", "Gravar",
                                                                                Sequence="1502")}),
    ("a shortcut into AppData", "ICE91",
     {"Directory": add(Directory="AppDataFolder", Directory_Parent="TARGETDIR", DefaultDir="."),
      "Shortcut": replace("Shortcut", "AtalhoTavrelin", Directory_="AppDataFolder")}),
    ("a long file name with no short one", "SHORTNAME",
     {"File": replace("File", "Launch.exe", FileName="LaunchTavrelin.exe")}),
    ("a long folder name with no short one", "SHORTNAME",
     {"Directory": replace("Directory", "INSTALLDIR", DefaultDir="Inicializadores Zandolir")}),
    ("two short names alike in one folder", "SHORTNAME",
     {"File": replace("File", "Leia.txt", FileName="LAUNCH~1.EXE|Launch other.exe")}),
    ("a program older than its product", "VERSION", {"File": replace("File", "Launch.exe", Version="2.3.3.0")}),
    ("a program newer than its product", "VERSION", {"File": replace("File", "Launch.exe", Version="2.4.0.0")}),
]


class Validation(unittest.TestCase):
    def test_the_fixture_laid_out_as_our_package_passes(self):
        self.assertEqual(validate_msi.validate(package()), [])

    def test_each_bad_row_is_caught_by_its_rule(self):
        for what, rule, changes in BAD_ROWS:
            with self.subTest(what):
                findings = validate_msi.validate(package(**changes))
                self.assertTrue(any(line.startswith(rule + " ") for line in findings), findings)

    def test_the_condition_too_long_is_named_with_its_length(self):
        long = "(" + " OR ".join(["CAMINHO_X"] * 30) + ")"
        findings = validate_msi.validate(package(InstallExecuteSequence=replace("Action", "Concluir",
                                                                                Condition=long)))
        self.assertIn(f"ICE03 ERROR: InstallExecuteSequence.Condition [Concluir]: {len(long)} characters, "
                      "the column holds 255", findings)

    def test_an_export_is_read_with_its_nulls_and_escapes(self):
        text = ("Property\tValue\r\ns72\tl0\r\nProperty\tProperty\r\nA\tum\x11\x19dois\x15tres\r\nB\t\r\n")
        table = validate_msi.parse_export(text)
        self.assertEqual((table.name, table.columns, table.types, table.keys),
                         ("Property", ["Property", "Value"], ["s72", "l0"], ["Property"]))
        self.assertEqual(table.rows, [{"Property": "A", "Value": "um\r\ndois\ttres"},
                                      {"Property": "B", "Value": None}])


if __name__ == "__main__":
    unittest.main()
