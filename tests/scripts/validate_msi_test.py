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
        # A companion file: it takes the program's version.
        ("Leia.txt", "Programa", "LEIA-ME.txt", 10, "Launch.exe", None, 512, 2),
    ]),
    "MsiFileHash": ("File_ s72 Options i2 HashPart1 i4 HashPart2 i4 HashPart3 i4 HashPart4 i4", ["File_"], []),
    "Registry": ("Registry s72 Root i2 Key l255 Name L255 Value L0 Component_ s72", ["Registry"], [
        ("AtalhoChave", 1, "Software\\Zandolir", "Atalho", "#1", "Atalho"),
    ]),
    "RemoveFile": ("FileKey s72 Component_ s72 FileName L255 DirProperty s72 InstallMode i2", ["FileKey"], [
        ("MenuFolder", "Atalho", None, "MenuFolder", 2),
    ]),
    "Icon": ("Name s72 Data v0", ["Name"], [("Launch.ico", None)]),
    "Shortcut": ("Shortcut s72 Directory_ s72 Name l128 Component_ s72 Target s72 Arguments S255 Description L255 "
                 "Hotkey I2 Icon_ S72 IconIndex I2 ShowCmd I2 WkDir S72", ["Shortcut"], [
        ("AtalhoTavrelin", "MenuFolder", "MODULO~1|Módulo Tavrelin", "Atalho", "[AlvoTavrelin]", None, None, None,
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
        ("AlvoTavrelin", 51, "AlvoTavrelin", "[#Launch.exe]", None),
        ("Desfazer", 2 | 0x400 | 0x800 | 0x100, "Grava", "/desfazer", None),
        ("Gravar", 2 | 0x400 | 0x800, "Grava", "/msi", None),
        ("Concluir", 2 | 0x400 | 0x800 | 0x200 | 0x40, "Grava", "/concluir", None),
    ]),
    "InstallExecuteSequence": ("Action s72 Condition S255 Sequence I2", ["Action"], [
        ("FindRelatedProducts", None, 25), ("CostFinalize", None, 1000), ("AlvoTavrelin", None, 1001),
        ("InstallValidate", None, 1400),
        ("Verificar", 'NOT REMOVE~="ALL"', 1450), ("InstallInitialize", None, 1500),
        ("Desfazer", "CAMINHO_A", 1502), ("Gravar", "CAMINHO_A", 1503), ("Concluir", "CAMINHO_A", 1504),
        ("InstallExecute", None, 1505), ("RemoveExistingProducts", None, 1506), ("InstallFiles", None, 4000),
        ("RegisterUser", None, 6000), ("RegisterProduct", None, 6100), ("PublishFeatures", None, 6300),
        ("PublishProduct", None, 6400), ("InstallFinalize", None, 6600),
    ]),
    "Upgrade": ("UpgradeCode s38 VersionMin S20 VersionMax S20 Language S255 Attributes i4 Remove S255 "
                "ActionProperty s72", ["UpgradeCode", "VersionMin", "VersionMax", "Language", "Attributes"], [
        (UPGRADE, None, PRODUCT_VERSION, None, 1, None, "WIX_UPGRADE_DETECTED"),
        (UPGRADE, PRODUCT_VERSION, None, None, 2, None, "WIX_DOWNGRADE_DETECTED"),
    ]),
    "Property": ("Property s72 Value l0", ["Property"], [
        ("ProductVersion", PRODUCT_VERSION), ("ALLUSERS", "1"),
        ("SecureCustomProperties", "WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED"),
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


def condition(text, action="Gravar"):
    return {"InstallExecuteSequence": replace("Action", action, Condition=text)}


def secure_list(entry):
    """The fixture's SecureCustomProperties with one more entry."""
    return {"Property": replace("Property", "SecureCustomProperties",
                                Value="WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;" + entry)}


def value_in(component, root):
    """One more registry value for a component, under the root given."""
    return {"Registry": add(Registry="Outro" + component, Root=root, Key="Software\\Zandolir", Name="x", Value="1",
                            Component_=component)}


def media(**values):
    """A Media table of one disk, with the values given."""
    row = {"DiskId": "1", "LastSequence": "2", "DiskPrompt": None, "Cabinet": "#dados.cab", "VolumeLabel": None,
           "Source": None, **values}
    return {"extra": [Table("Media", list(row), ["i2", "i4", "L64", "S255", "S32", "S72"], ["DiskId"], [row])]}


def other_feature():
    """A second feature, Outra, with no component yet."""
    return {"Feature": add(Feature="Outra", Feature_Parent=None, Title=None, Description=None, Display="2",
                           Level="1", Directory_=None, Attributes="0")}


def program_in_other_feature():
    """The program's component in Outra only, the shortcut's still in Tavrelin."""
    return {**other_feature(), "FeatureComponents": lambda rows: [r for r in rows if r["Component_"] != "Programa"]
            + [{"Feature_": "Outra", "Component_": "Programa"}]}


def without_column(table, column):
    """The fixture's table with one column left out."""
    layout, keys, rows = TABLES[table]
    pairs = list(zip(layout.split()[0::2], layout.split()[1::2]))
    at = [c for c, _ in pairs].index(column)
    kept = [p for i, p in enumerate(pairs) if i != at]
    return {"extra": [Table(table, [c for c, _ in kept], [t for _, t in kept], keys,
                            [{c: (None if v is None else str(v)) for (c, _), v in
                              zip(kept, [v for i, v in enumerate(row) if i != at])} for row in rows])]}


# A bad row for each rule: what it changes, the rule that must catch it (with
# the severity it must have, where the rule's page gives two), and the table
# and key of the row its finding names.
BAD_ROWS = [
    ("a condition longer than its column", "ICE03", "InstallExecuteSequence", "Concluir",
     condition("(" + " OR ".join(["CAMINHO_X"] * 30) + ")", "Concluir")),
    ("a null where the column takes none", "ICE03", "File", "Leia.txt",
     {"File": replace("File", "Leia.txt", FileName=None)}),
    ("a file of a component that does not exist", "ICE03", "File", "Leia.txt",
     {"File": replace("File", "Leia.txt", Component_="Outro")}),
    ("a component GUID in lower case", "ICE03", "Component", "Pasta",
     {"Component": replace("Component", "Pasta", ComponentId=GUID_C.lower())}),
    ("a key path that is no file", "ICE03", "Component", "Programa",
     {"Component": replace("Component", "Programa", KeyPath="Nada.exe")}),
    ("a file name with a colon", "ICE03", "File", "Leia.txt", {"File": replace("File", "Leia.txt",
                                                                               FileName="LEIA:ME.txt")}),
    ("a file version with a letter", "ICE03", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Version="2.3.x")}),
    ("a file version with a field over 65535", "ICE03", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Version="2.3.4.65536")}),
    ("a file version of five fields", "ICE03", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Version="2.3.4.0.1")}),
    ("a companion of a file that does not exist", "ICE03", "File", "Leia.txt",
     {"File": replace("File", "Leia.txt", Version="Nada.exe")}),
    ("a registry root over _Validation's MaxValue", "ICE03", "Registry", "AtalhoChave",
     {"Registry": replace("Registry", "AtalhoChave", Root="5")}),
    ("a registry root under _Validation's MinValue", "ICE03", "Registry", "AtalhoChave",
     {"Registry": replace("Registry", "AtalhoChave", Root="-2")}),
    ("a RemoveFile install mode outside its set", "ICE03", "RemoveFile", "MenuFolder",
     {"RemoveFile": replace("FileKey", "MenuFolder", InstallMode="4")}),
    ("a custom action type under _Validation's MinValue", "ICE03", "CustomAction", "Verificar",
     {"CustomAction": replace("Action", "Verificar", Type="0")}),
    ("a sequence number under _Validation's MinValue", "ICE03", "InstallExecuteSequence", "CostFinalize",
     {"InstallExecuteSequence": replace("Action", "CostFinalize", Sequence="-5")}),
    ("a feature's attributes outside their set", "ICE03", "Feature", "Tavrelin",
     {"Feature": replace("Feature", "Tavrelin", Attributes="3")}),
    ("a feature's folder that is not in Directory", "ICE03", "Feature", "Tavrelin",
     {"Feature": replace("Feature", "Tavrelin", Directory_="NADA")}),
    ("a shortcut's icon that is not in Icon", "ICE03", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Icon_="Outro.ico")}),
    ("an icon key that is no identifier", "ICE03", "Icon", "Launch ico",
     {"Icon": replace("Name", "Launch.ico", Name="Launch ico"),
      "Shortcut": replace("Shortcut", "AtalhoTavrelin", Icon_=None)}),
    ("a shortcut shown in a way the table does not take", "ICE03", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", ShowCmd="2")}),
    ("a formatted column with a bracket left open", "ICE03", "CustomAction", "Gravar",
     {"CustomAction": replace("Action", "Gravar", Target="/msi [CAMINHO_A")}),
    ("a formatted column closing a bracket never opened", "ICE03", "Registry", "AtalhoChave",
     {"Registry": replace("Registry", "AtalhoChave", Value="#1]")}),
    ("a shortcut target neither formatted nor a feature", "ICE03", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Target="Launch Tavrelin")}),
    ("a custom action source that is no identifier", "ICE03", "CustomAction", "Gravar",
     {"CustomAction": replace("Action", "Gravar", Source="Grava Caminho")}),
    ("a cabinet that is neither a stream nor a file name", "ICE03", "Media", "1", media(Cabinet="#dados cab")),
    ("a media source that is no property", "ICE03", "Media", "1", media(Source="Fonte dos discos")),
    ("an unbalanced condition", "ICE03", "InstallExecuteSequence", "Gravar", condition("(CAMINHO_A")),
    ("a bracket closed twice", "ICE03", "InstallExecuteSequence", "Gravar", condition("(CAMINHO_A))")),
    ("a condition ending in AND", "ICE03", "InstallExecuteSequence", "Gravar", condition("CAMINHO_A AND")),
    ("a condition of NOT alone", "ICE03", "InstallExecuteSequence", "Gravar", condition("NOT")),
    ("two operators in a row", "ICE03", "InstallExecuteSequence", "Gravar", condition("CAMINHO_A AND OR B")),
    ("two values with no operator", "ICE03", "InstallExecuteSequence", "Gravar", condition("CAMINHO_A CAMINHO_B")),
    ("a comparison with no second value", "ICE03", "InstallExecuteSequence", "Gravar", condition("CAMINHO_A =")),
    ("a comparison operator that does not exist", "ICE03", "InstallExecuteSequence", "Gravar",
     condition("CAMINHO_A == 1")),
    ("a literal without its closing quote", "ICE03", "InstallExecuteSequence", "Gravar",
     condition('CAMINHO_A = "1')),
    ("an integer outside -32767 to 32767", "ICE03", "InstallExecuteSequence", "Gravar",
     condition("CAMINHO_A = 40000")),
    ("a character no term starts with", "ICE03", "InstallExecuteSequence", "Gravar", condition("#CAMINHO_A")),
    ("a comparison of two comparisons", "ICE03", "InstallExecuteSequence", "Gravar", condition("A = 1 = 2")),
    ("a table without one of its columns", "ICE06", "Feature", "Display", without_column("Feature", "Display")),
    ("two components with one GUID", "ICE08", "Component", "Pasta",
     {"Component": replace("Component", "Pasta", ComponentId=GUID_A)}),
    ("a folder key path not in CreateFolder", "ICE18", "Component", "Pasta", {"CreateFolder": lambda rows: []}),
    ("a folder key path stood for by a RemoveFile row of another folder", "ICE18", "Component", "Pasta",
     {"CreateFolder": lambda rows: [],
      "RemoveFile": add(FileKey="Limpa", Component_="Pasta", FileName="*.tmp", DirProperty="INSTALLDIR",
                        InstallMode="2")}),
    ("two components installing one short name", "ICE30", "File", "Outro.exe",
     {"Component": add(Component="Outro", ComponentId="{11111111-2222-3333-4444-999999999999}",
                       Directory_="INSTALLDIR", Attributes="0", Condition=None, KeyPath="Outro.exe"),
      "File": add(File="Outro.exe", Component_="Outro", FileName="LAUNCH~1.EXE|Launch other.exe", FileSize="1",
                  Version="2.3.4.0", Language="1046", Attributes="512", Sequence="3")}),
    ("two components installing one name", "ICE30", "File", "Outro.txt",
     {"Component": add(Component="Outro", ComponentId="{11111111-2222-3333-4444-999999999999}",
                       Directory_="INSTALLDIR", Attributes="0", Condition=None, KeyPath="Outro.txt"),
      "File": add(File="Outro.txt", Component_="Outro", FileName="LEIA-ME.txt", FileSize="1", Version="2.3.4.0",
                  Language="1046", Attributes="512", Sequence="3")}),
    ("a Start-menu component keyed on HKLM", "ICE38", "Component", "Atalho",
     {"Registry": replace("Registry", "AtalhoChave", Root="2")}),
    ("a Start-menu component keyed on its folder", "ICE38", "Component", "Atalho",
     {"Component": replace("Component", "Atalho", Attributes="0", KeyPath=None)}),
    ("a shortcut in a component keyed on a file", "ICE43", "Component", "Programa",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Component_="Programa")}),
    ("a shortcut's icon neither .exe nor .ico", "ICE50", "Shortcut", "AtalhoTavrelin",
     {"Icon": add(Name="Launch.png", Data=None), "Shortcut": replace("Shortcut", "AtalhoTavrelin",
                                                                      Icon_="Launch.png")}),
    ("an advertised shortcut whose icon is not its target's kind", "ICE50", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Target="Tavrelin", Component_="Programa")}),
    ("a companion file as a key path", "ICE54", "Component", "Programa",
     {"Component": replace("Component", "Programa", KeyPath="Leia.txt")}),
    ("a per-machine value in a Start-menu component", "ICE57", "Component", "Atalho",
     value_in("Atalho", "2")),
    ("a per-user value in a program's component", "ICE57", "Component", "Programa",
     value_in("Programa", "1")),
    ("an HKMU value in a program's component", "ICE57", "Component", "Programa",
     value_in("Programa", "-1")),
    ("a Start-menu component keyed on HKMU", "ICE57", "Component", "Atalho",
     {"Registry": replace("Registry", "AtalhoChave", Root="-1")}),
    ("a versioned file hashed", "ICE60", "File", "Launch.exe",
     {"MsiFileHash": add(File_="Launch.exe", Options="0", HashPart1="1", HashPart2="2", HashPart3="3",
                         HashPart4="4")}),
    ("a versioned file with no language", "ICE60", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Language=None)}),
    ("an upgrade that removes this very version", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", Attributes=str(1 | 0x200))}),
    ("an upgrade that removes every version above its minimum", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", VersionMin="1.0.0", VersionMax=None)}),
    ("an upgrade property that is not secure", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Property": replace("Property", "SecureCustomProperties", Value="WIX_DOWNGRADE_DETECTED")}),
    ("an upgrade property authored in Property", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Property": add(Property="WIX_UPGRADE_DETECTED", Value="1")}),
    ("an upgrade property in lower case", "ICE61", "Upgrade", "wix_upgrade_detected",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", ActionProperty="wix_upgrade_detected")}),
    ("one upgrade property in two rows", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_DOWNGRADE_DETECTED", ActionProperty="WIX_UPGRADE_DETECTED")}),
    ("an upgrade version over 255.255.65535", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", VersionMax="256.0.0")}),
    ("an upgrade version's build field over 65535", "ICE61", "Upgrade", "WIX_DOWNGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_DOWNGRADE_DETECTED", VersionMin="2.3.65536")}),
    ("an upgrade version that is no version", "ICE61", "Upgrade", "WIX_UPGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_UPGRADE_DETECTED", VersionMax="1.0.x")}),
    ("an upgrade's VersionMax below its VersionMin", "ICE61", "Upgrade", "WIX_DOWNGRADE_DETECTED",
     {"Upgrade": replace("ActionProperty", "WIX_DOWNGRADE_DETECTED", VersionMax="1.0.0")}),
    ("the earlier version removed after the files are copied", "ICE63", "InstallExecuteSequence",
     "RemoveExistingProducts", {"InstallExecuteSequence": replace("Action", "RemoveExistingProducts",
                                                                  Sequence="4001")}),
    ("a Start-menu folder never removed", "ICE64", "Directory", "MenuFolder", {"RemoveFile": lambda rows: []}),
    ("a Start-menu folder whose RemoveFile row removes files, not the folder", "ICE64", "Directory", "MenuFolder",
     {"RemoveFile": replace("FileKey", "MenuFolder", FileName="*.lnk")}),
    ("an immediate action with NoImpersonate", "ICE68", "CustomAction", "Verificar",
     {"CustomAction": replace("Action", "Verificar", Type=str(1 | 0x800))}),
    ("a deferred action both rollback and commit", "ICE68", "CustomAction", "Gravar",
     {"CustomAction": replace("Action", "Gravar", Type=str(2 | 0x400 | 0x800 | 0x100 | 0x200))}),
    ("an action type that does not exist", "ICE68", "CustomAction", "Verificar",
     {"CustomAction": replace("Action", "Verificar", Type="4")}),
    ("a shortcut naming a file of another component", "ICE69 WARNING", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Target="[#Launch.exe]")}),
    ("a registry value naming another component", "ICE69 WARNING", "Registry", "AtalhoChave",
     {"Registry": replace("Registry", "AtalhoChave", Value="[$Programa]")}),
    ("a shortcut naming a file of a component of another feature", "ICE69 ERROR", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Arguments="[!Launch.exe]"), **program_in_other_feature()}),
    ("a shortcut naming the short name of a file of another component", "ICE69 WARNING", "Shortcut",
     "AtalhoTavrelin", {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Arguments="[!Launch.exe]")}),
    # A shortcut's target set by a type 51 action: each way to break it.
    ("a shortcut target no action sets", "SHORTCUTTARGET", "Shortcut", "AtalhoTavrelin",
     {"Shortcut": replace("Shortcut", "AtalhoTavrelin", Target="[AlvoTavrelim]")}),
    ("a shortcut target whose action is gone", "SHORTCUTTARGET", "Shortcut", "AtalhoTavrelin",
     {"CustomAction": drop("Action", "AlvoTavrelin"), "InstallExecuteSequence": drop("Action", "AlvoTavrelin")}),
    ("a shortcut target whose action is in no execute sequence", "SHORTCUTTARGET", "Shortcut", "AtalhoTavrelin",
     {"InstallExecuteSequence": drop("Action", "AlvoTavrelin")}),
    ("a shortcut target set by two actions", "SHORTCUTTARGET", "Shortcut", "AtalhoTavrelin",
     {"CustomAction": add(Action="AlvoOutro", Type="51", Source="AlvoTavrelin", Target="[#Launch.exe]",
                          ExtendedType=None),
      "InstallExecuteSequence": add(Action="AlvoOutro", Condition=None, Sequence="1002")}),
    ("a shortcut target set under a condition", "SHORTCUTTARGET", "InstallExecuteSequence", "AlvoTavrelin",
     condition("NOT Installed", "AlvoTavrelin")),
    ("a shortcut target set before CostFinalize", "SHORTCUTTARGET", "InstallExecuteSequence", "AlvoTavrelin",
     {"InstallExecuteSequence": replace("Action", "AlvoTavrelin", Sequence="999")}),
    ("a shortcut target set in the script", "SHORTCUTTARGET", "CustomAction", "AlvoTavrelin",
     {"CustomAction": replace("Action", "AlvoTavrelin", Type=str(51 | 0x400))}),
    ("a shortcut target set to a renamed file key", "SHORTCUTTARGET", "CustomAction", "AlvoTavrelin",
     {"CustomAction": replace("Action", "AlvoTavrelin", Target="[#LaunchTavrelin.exe]")}),
    ("a shortcut target set to a path, not a [#file]", "SHORTCUTTARGET", "CustomAction", "AlvoTavrelin",
     {"CustomAction": replace("Action", "AlvoTavrelin", Target="[INSTALLDIR]LaunchTavrelin.exe")}),
    ("a shortcut target set to a file of another feature", "ICE69 ERROR", "Shortcut", "AtalhoTavrelin",
     program_in_other_feature()),
    ("a shortcut target set to a file of one of its component's two features", "ICE69 WARNING", "Shortcut",
     "AtalhoTavrelin", {**other_feature(), "FeatureComponents": add(Feature_="Outra", Component_="Atalho")}),
    ("a DLL action in the advertising sequence", "ICE72", "AdvtExecuteSequence", "Verificar",
     {"extra": [Table("AdvtExecuteSequence", ["Action", "Condition", "Sequence"], ["s72", "S255", "I2"], ["Action"],
                      [{"Action": "Verificar", "Condition": None, "Sequence": "100"}])]}),
    ("a deferred action before InstallInitialize", "ICE77", "InstallExecuteSequence", "Gravar",
     {"InstallExecuteSequence": replace("Action", "Gravar", Sequence="1460")}),
    ("a rollback action after InstallFinalize", "ICE77", "InstallExecuteSequence", "Desfazer",
     {"InstallExecuteSequence": replace("Action", "Desfazer", Sequence="6700")}),
    ("two actions with one number", "ICE82", "InstallExecuteSequence", "Gravar",
     {"InstallExecuteSequence": replace("Action", "Gravar", Sequence="1502")}),
    ("one of the four registration actions missing", "ICE82", "InstallExecuteSequence", "RegisterUser",
     {"InstallExecuteSequence": drop("Action", "RegisterUser")}),
    ("none of the four registration actions", "ICE82", "InstallExecuteSequence", "PublishProduct",
     {"InstallExecuteSequence": lambda rows: [r for r in rows if r["Action"] not in validate_msi.REGISTRATION]}),
    ("a shortcut into AppData", "ICE91", "Shortcut", "AtalhoTavrelin",
     {"Directory": add(Directory="AppDataFolder", Directory_Parent="TARGETDIR", DefaultDir="."),
      "Shortcut": replace("Shortcut", "AtalhoTavrelin", Directory_="AppDataFolder")}),
    ("a long file name with no short one", "SHORTNAME", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", FileName="LaunchTavrelin.exe")}),
    ("a long folder name with no short one", "SHORTNAME", "Directory", "INSTALLDIR",
     {"Directory": replace("Directory", "INSTALLDIR", DefaultDir="Inicializadores Zandolir")}),
    ("two short names alike in one folder", "SHORTNAME", "File", "Leia.txt",
     {"File": replace("File", "Leia.txt", FileName="LAUNCH~1.EXE|Launch other.exe")}),
    ("a program older than its product", "VERSION", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Version="2.3.3.0")}),
    ("a program newer than its product", "VERSION", "File", "Launch.exe",
     {"File": replace("File", "Launch.exe", Version="2.4.0.0")}),
    ("a product version over 255.255.65535", "VERSION", "Property", "ProductVersion",
     {"Property": replace("Property", "ProductVersion", Value="2.256.4")}),
    ("an unversioned file in a package that removes the earlier version first", "UPGRADE", "File", "Leia.txt",
     {"File": replace("File", "Leia.txt", Version=None)}),
    ("a path property in SecureCustomProperties", "USERCONTROL", "Property", "SecureCustomProperties",
     secure_list("CAMINHO_A")),
    ("PROTEGER_CAMINHOS in SecureCustomProperties", "USERCONTROL", "Property", "SecureCustomProperties",
     secure_list("PROTEGER_CAMINHOS")),
    ("a path property in SecureCustomProperties with a blank before it", "USERCONTROL", "Property",
     "SecureCustomProperties", secure_list(" CAMINHO_A")),
    ("EnableUserControl in the Property table", "USERCONTROL", "Property", "EnableUserControl",
     {"Property": add(Property="EnableUserControl", Value="1")}),
    ("a custom action that sets EnableUserControl", "USERCONTROL", "CustomAction", "Abrir",
     {"CustomAction": add(Action="Abrir", Type="51", Source="EnableUserControl", Target="1",
                          ExtendedType=None)}),
    ("a custom action that sets SecureCustomProperties", "USERCONTROL", "CustomAction", "Abrir",
     {"CustomAction": add(Action="Abrir", Type="51", Source="SecureCustomProperties",
                          Target="[SecureCustomProperties];CAMINHO_A", ExtendedType=None)}),
]

# What the grammar of conditions takes: each one passes.
GOOD_CONDITIONS = [
    'NOT REMOVE~="ALL"', '(CaminhosDados OR PROTEGER_CAMINHOS="1") AND NOT REMOVE~="ALL"', "Installed",
    "not Installed and CAMINHO_A", "$Programa=3", "?Programa=2 AND &Tavrelin=3", "!Tavrelin", '%PATH >< "x"',
    "VersionNT >= 501", 'A << "x" XOR B >> "y" EQV C IMP D', 'A ~<> "b"', "-1 < A", "((A))", "NOT NOT A",
    "A<>B", 'A="" OR B', "A = 32767",
]


class Validation(unittest.TestCase):
    def test_the_fixture_laid_out_as_our_package_passes(self):
        self.assertEqual(validate_msi.validate(package()), [])

    def test_each_bad_row_is_caught_by_its_rule_at_its_row(self):
        for what, rule, table, key, changes in BAD_ROWS:
            with self.subTest(what):
                found = validate_msi.findings(package(**changes))
                rule, _, level = rule.partition(" ")
                self.assertIn((rule, table, key), [(f.ice, f.table, f.key) for f in found],
                              [str(f) for f in found])
                if level:
                    self.assertIn((rule, level, table, key), [(f.ice, f.level, f.table, f.key) for f in found],
                                  [str(f) for f in found])

    def test_the_grammar_takes_every_form_of_its_page(self):
        for text in GOOD_CONDITIONS:
            with self.subTest(text):
                self.assertEqual(validate_msi.validate(package(**condition(text))), [])

    def test_a_folder_key_path_stood_for_by_a_removefile_row_of_that_folder_passes(self):
        changes = {"CreateFolder": lambda rows: [],
                   "RemoveFile": add(FileKey="Limpa", Component_="Pasta", FileName="*.tmp",
                                     DirProperty="ZANDOLIRDIR", InstallMode="2")}
        self.assertEqual(validate_msi.validate(package(**changes)), [])

    def test_what_the_pages_allow_is_no_finding(self):
        cases = {
            # The system's fonts folder is no folder of a user's profile.
            "a file in FontsFolder": {
                "Directory": add(Directory="FontsFolder", Directory_Parent="TARGETDIR", DefaultDir="."),
                "Component": replace("Component", "Programa", Directory_="FontsFolder")},
            "a 64-bit script action (0x1000)": {
                "CustomAction": replace("Action", "Gravar", Type=str(2 | 0x400 | 0x800 | 0x1000))},
            "an upgrade at the largest version": {
                "Upgrade": replace("ActionProperty", "WIX_DOWNGRADE_DETECTED", VersionMin="2.3.4",
                                   VersionMax="255.255.65535")},
            # ICE63's places for RemoveExistingProducts, the UPGRADE rule's
            # companion kept (the fixture's is after InstallExecute).
            "the earlier version removed between InstallValidate and InstallInitialize": {
                "InstallExecuteSequence": replace("Action", "RemoveExistingProducts", Sequence="1460")},
            "the earlier version removed right after InstallInitialize": {
                "InstallExecuteSequence": replace("Action", "RemoveExistingProducts", Sequence="1501")},
            "the earlier version removed after InstallFinalize": {
                "InstallExecuteSequence": replace("Action", "RemoveExistingProducts", Sequence="6700")},
            "an unversioned file, the earlier version removed after InstallFinalize": {
                "InstallExecuteSequence": replace("Action", "RemoveExistingProducts", Sequence="6700"),
                "File": replace("File", "Leia.txt", Version=None)},
            "a shortcut shown maximised": {"Shortcut": replace("Shortcut", "AtalhoTavrelin", ShowCmd="3")},
            "a shortcut shown minimised": {"Shortcut": replace("Shortcut", "AtalhoTavrelin", ShowCmd="7")},
            "a cabinet file beside the package, and a media source": media(Cabinet="dados.cab",
                                                                            Source="%FONTE"),
            "a formatted column with an escaped bracket": {
                "CustomAction": replace("Action", "Gravar", Target="/msi [\\[][CAMINHO_A]")},
        }
        for what, changes in cases.items():
            with self.subTest(what):
                self.assertEqual(validate_msi.validate(package(**changes)), [])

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
