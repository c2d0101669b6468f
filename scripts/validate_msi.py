#!/usr/bin/env python3
"""Validates an MSI as Windows Installer's own validation (the ICEs of
darice.cub) would, for what a package like ours holds, and checks the rules of
our own that the package relies on. It reads the tables with msitools, so it
runs where Windows' validation cannot.

  validate_msi.py PACKAGE.msi [...]

Prints one line per finding ("ICE03 ERROR: ...") and exits 1 if there is any:
a warning counts, as a packaging team that validates before it deploys asks
about every one. Each ICE is implemented from its page in the Windows
Installer documentation (docs/installer.md lists them); it judges whatever
tables, actions and sequences the package has.
"""

import pathlib
import re
import subprocess
import sys
import tempfile

# Directories that Windows Installer resolves into a user's profile (the
# per-user ones of ICE38, ICE43, ICE57 and ICE64), and among them those that
# stay per-user even in a per-machine installation (ICE91).
PROFILE_FOLDERS = {
    "AdminToolsFolder", "AppDataFolder", "DesktopFolder", "FavoritesFolder", "FontsFolder",
    "LocalAppDataFolder", "MyPicturesFolder", "NetHoodFolder", "PersonalFolder", "PrintHoodFolder",
    "ProgramMenuFolder", "RecentFolder", "SendToFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder",
}
PER_USER_ONLY_FOLDERS = {
    "AppDataFolder", "FavoritesFolder", "NetHoodFolder", "PersonalFolder", "PrintHoodFolder", "RecentFolder",
    "SendToFolder", "MyPicturesFolder", "LocalAppDataFolder",
}
SEQUENCES = ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence", "AdminUISequence",
             "AdvtExecuteSequence")
EXECUTE_SEQUENCES = ("InstallExecuteSequence", "AdminExecuteSequence", "AdvtExecuteSequence")

# The standard columns of the tables such a package holds, with the category
# that ICE03 checks beyond a column's type and length (the _Validation table
# that darice.cub carries), and the foreign keys it follows. ICE06 requires
# every one of these columns in a table the package has.
SCHEMA = {
    "Binary": {"Name": "Identifier", "Data": "Binary"},
    "Component": {"Component": "Identifier", "ComponentId": "GUID", "Directory_": "Identifier",
                  "Attributes": "Integer", "Condition": "Condition", "KeyPath": "Identifier"},
    "CreateFolder": {"Directory_": "Identifier", "Component_": "Identifier"},
    "CustomAction": {"Action": "Identifier", "Type": "Integer", "Source": "CustomSource",
                     "Target": "Formatted"},
    "Directory": {"Directory": "Identifier", "Directory_Parent": "Identifier", "DefaultDir": "DefaultDir"},
    "Feature": {"Feature": "Identifier", "Feature_Parent": "Identifier", "Title": "Text",
                "Description": "Text", "Display": "Integer", "Level": "Integer", "Directory_": "Identifier",
                "Attributes": "Integer"},
    "FeatureComponents": {"Feature_": "Identifier", "Component_": "Identifier"},
    "File": {"File": "Identifier", "Component_": "Identifier", "FileName": "Filename", "FileSize": "Integer",
             "Version": "Version", "Language": "Language", "Attributes": "Integer", "Sequence": "Integer"},
    "Icon": {"Name": "Identifier", "Data": "Binary"},
    "LaunchCondition": {"Condition": "Condition", "Description": "Formatted"},
    "Media": {"DiskId": "Integer", "LastSequence": "Integer", "DiskPrompt": "Text", "Cabinet": "Cabinet",
              "VolumeLabel": "Text", "Source": "Property"},
    "MsiFileHash": {"File_": "Identifier", "Options": "Integer", "HashPart1": "Integer",
                    "HashPart2": "Integer", "HashPart3": "Integer", "HashPart4": "Integer"},
    "Property": {"Property": "Identifier", "Value": "Text"},
    "Registry": {"Registry": "Identifier", "Root": "Integer", "Key": "RegPath", "Name": "Formatted",
                 "Value": "Formatted", "Component_": "Identifier"},
    "RemoveFile": {"FileKey": "Identifier", "Component_": "Identifier", "FileName": "WildCardFilename",
                   "DirProperty": "Identifier", "InstallMode": "Integer"},
    "Shortcut": {"Shortcut": "Identifier", "Directory_": "Identifier", "Name": "Filename",
                 "Component_": "Identifier", "Target": "Shortcut", "Arguments": "Formatted",
                 "Description": "Text", "Hotkey": "Integer", "Icon_": "Identifier", "IconIndex": "Integer",
                 "ShowCmd": "Integer", "WkDir": "Identifier"},
    "Upgrade": {"UpgradeCode": "GUID", "VersionMin": "Text", "VersionMax": "Text", "Language": "Language",
                "Attributes": "Integer", "Remove": "Formatted", "ActionProperty": "UpperCase"},
}
for _sequence in SEQUENCES:
    SCHEMA[_sequence] = {"Action": "Identifier", "Condition": "Condition", "Sequence": "Integer"}

FOREIGN_KEYS = {
    ("Component", "Directory_"): "Directory",
    ("CreateFolder", "Directory_"): "Directory",
    ("CreateFolder", "Component_"): "Component",
    ("Directory", "Directory_Parent"): "Directory",
    ("Feature", "Feature_Parent"): "Feature",
    ("FeatureComponents", "Feature_"): "Feature",
    ("FeatureComponents", "Component_"): "Component",
    ("File", "Component_"): "Component",
    ("MsiFileHash", "File_"): "File",
    ("Registry", "Component_"): "Component",
    ("RemoveFile", "Component_"): "Component",
    ("Shortcut", "Directory_"): "Directory",
    ("Shortcut", "Component_"): "Component",
    ("Shortcut", "Icon_"): "Icon",
}

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*\Z")
GUID = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\Z")
VERSION = re.compile(r"\d+(\.\d+){0,3}\Z")
# What a long file name may not hold, and what a short (8.3) one may not.
LONG_INVALID = set('\\?|><:/*"')
SHORT_INVALID = LONG_INVALID | set(" +,;=[]")

# Custom action types: the source and target of each valid base type (the
# low six bits), and the flags.
VALID_BASE_TYPES = {1, 2, 5, 6, 7, 17, 18, 19, 21, 22, 23, 34, 35, 37, 38, 39, 50, 51, 53, 54}
IN_SCRIPT, ROLLBACK, COMMIT, NO_IMPERSONATE = 0x400, 0x100, 0x200, 0x800
REGISTRY_KEY_PATH = 0x4  # Component.Attributes
HKCU, HKMU = 1, -1


class Table:
    def __init__(self, name, columns, types, keys, rows):
        self.name, self.columns, self.types, self.keys, self.rows = name, columns, types, keys, rows

    def by(self, column):
        return {row[column]: row for row in self.rows}


class Database:
    """The tables of a package: each row a dict of column to value, None for
    a null."""

    def __init__(self, tables):
        self.tables = {table.name: table for table in tables}

    def rows(self, name):
        table = self.tables.get(name)
        return table.rows if table else []

    def property(self, name):
        for row in self.rows("Property"):
            if row["Property"] == name:
                return row["Value"]
        return None


def parse_export(text):
    """A table as msiinfo export writes it: names, types, keys, then rows."""
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    columns = lines[0].split("\t")
    types = lines[1].split("\t")
    name, *keys = lines[2].split("\t")
    rows = []
    for line in lines[3:]:
        values = line.split("\t")
        # Tabs, CRs and LFs inside a value are written as control characters.
        values = [v.replace("\x15", "\t").replace("\x11", "\r").replace("\x19", "\n") for v in values]
        values += [""] * (len(columns) - len(values))
        rows.append({c: (v if v != "" else None) for c, v in zip(columns, values)})
    return Table(name, columns, types, keys, rows)


def load(package):
    package = pathlib.Path(package).resolve()
    # msiinfo export writes a table's streams into a folder of the working one.
    with tempfile.TemporaryDirectory() as scratch:
        def run(*arguments):
            return subprocess.run(["msiinfo", *arguments], check=True, capture_output=True,
                                  cwd=scratch).stdout.decode("utf-8")

        names = [n for n in run("tables", str(package)).split() if not n.startswith("_")]
        return Database([parse_export(run("export", str(package), name)) for name in names])


class Findings:
    def __init__(self):
        self.lines = []

    def error(self, ice, text):
        self.lines.append(f"{ice} ERROR: {text}")

    def warning(self, ice, text):
        self.lines.append(f"{ice} WARNING: {text}")


# The data types of the columns.

def short_name_valid(name):
    base, dot, extension = name.partition(".")
    return (0 < len(base) <= 8 and len(extension) <= 3 and "." not in extension and (extension or not dot)
            and not any(c in SHORT_INVALID or ord(c) < 32 for c in name.replace(".", "", 1)))


def long_name_valid(name):
    return 0 < len(name) <= 255 and not any(c in LONG_INVALID or ord(c) < 32 for c in name) and \
        name.strip(" ") == name and name not in (".", "..")


def filename_valid(value, wildcards=False):
    short, bar, long = value.partition("|")
    check_short = (lambda n: short_name_valid(n.replace("?", "a").replace("*", "a"))) if wildcards else \
        short_name_valid
    if bar:
        return check_short(short) and long_name_valid(long.replace("?", "a").replace("*", "a") if wildcards
                                                      else long)
    return long_name_valid(value.replace("?", "a").replace("*", "a") if wildcards else value)


def names_of(value):
    """A Filename or one side of a DefaultDir: (short or None, long)."""
    short, bar, long = value.partition("|")
    return (short, long) if bar else (None, value)


def condition_valid(value):
    # Quotes pair up and brackets balance outside them: what a condition's
    # parser rejects first.
    depth, quoted = 0, False
    for c in value:
        if c == '"':
            quoted = not quoted
        elif not quoted and c == "(":
            depth += 1
        elif not quoted and c == ")":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0 and not quoted


def check_value(category, value):
    """Why a value does not fit its column's category, or None."""
    if category == "Identifier" and not IDENTIFIER.match(value):
        return "not a valid identifier"
    if category == "GUID" and not GUID.match(value):
        return "not a valid GUID (upper case, in braces)"
    if category == "UpperCase" and value != value.upper():
        return "not all upper case"
    if category == "Filename" and not filename_valid(value):
        return "not a valid file name"
    if category == "WildCardFilename" and not filename_valid(value, wildcards=True):
        return "not a valid file name or wildcard"
    if category == "DefaultDir":
        for side in value.split(":"):
            if side not in (".", "SourceDir") and not filename_valid(side):
                return "not a valid DefaultDir"
    if category == "Condition" and not condition_valid(value):
        return "not a valid condition"
    if category == "Language" and not all(part.isdigit() for part in value.split(",")):
        return "not a valid language id"
    if category == "RegPath" and (value.startswith("\\") or value.endswith("\\")):
        return "not a valid registry path"
    return None


def ice03(db, out):
    """Data types, lengths, nulls, duplicate keys and foreign keys."""
    for table in db.tables.values():
        schema = SCHEMA.get(table.name, {})
        seen = set()
        for row in table.rows:
            key = tuple(row[k] for k in table.keys)
            if key in seen:
                out.error("ICE03", f"{table.name} {key}: duplicate primary key")
            seen.add(key)
            for column, kind in zip(table.columns, table.types):
                value = row[column]
                where = f"{table.name}.{column} [{'.'.join(str(k) for k in key)}]"
                letter, size = kind[0], int(kind[1:] or 0)
                if letter in "vV":  # a stream: msiinfo shows no value
                    continue
                if value is None:
                    if letter.islower():
                        out.error("ICE03", f"{where}: null in a column that takes none")
                    continue
                if letter in "iI":
                    try:
                        number = int(value)
                    except ValueError:
                        out.error("ICE03", f"{where}: {value!r} is not an integer")
                        continue
                    limit = 2 ** 15 if size == 2 else 2 ** 31
                    if not -limit < number < limit:
                        out.error("ICE03", f"{where}: {number} does not fit {size} bytes")
                    continue
                if size and len(value) > size:
                    out.error("ICE03", f"{where}: {len(value)} characters, the column holds {size}")
                category = schema.get(column)
                reason = check_value(category, value) if category else None
                if reason:
                    out.error("ICE03", f"{where}: {value!r} {reason}")
                target = FOREIGN_KEYS.get((table.name, column))
                if target and target in db.tables and value not in db.tables[target].by(db.tables[target].keys[0]):
                    out.error("ICE03", f"{where}: {value!r} is not a key of {target}")
        # The component's key path is a file or a registry row, as its
        # attributes say.
        if table.name == "Component":
            files, registry = db.tables.get("File"), db.tables.get("Registry")
            for row in table.rows:
                path = row["KeyPath"]
                if path is None:
                    continue
                source = registry if int(row["Attributes"] or 0) & REGISTRY_KEY_PATH else files
                if source is None or path not in source.by(source.keys[0]):
                    out.error("ICE03", f"Component.KeyPath [{row['Component']}]: {path!r} is not a key of "
                                       f"{'Registry' if source is registry else 'File'}")


def ice06(db, out):
    """Every standard column present in a table the package has."""
    for table in db.tables.values():
        for column in SCHEMA.get(table.name, {}):
            if column not in table.columns:
                out.error("ICE06", f"column {column} is missing from table {table.name}")


def ice08(db, out):
    """No two components share a ComponentId."""
    seen = {}
    for row in db.rows("Component"):
        guid = row["ComponentId"]
        if guid is None:
            continue
        if guid in seen:
            out.error("ICE08", f"component {row['Component']} has the same GUID as {seen[guid]}: {guid}")
        seen.setdefault(guid, row["Component"])


def ice18(db, out):
    """A component whose key path is its folder lists the folder in CreateFolder."""
    created = {(r["Directory_"], r["Component_"]) for r in db.rows("CreateFolder")}
    with_files = {r["Component_"] for r in db.rows("File")}
    for table, folder in (("RemoveFile", "DirProperty"), ("DuplicateFile", "DestFolder"), ("MoveFile", "DestFolder")):
        with_files |= {r["Component_"] for r in db.rows(table) if r.get(folder)}
    for row in db.rows("Component"):
        if row["KeyPath"] is None and row["Component"] not in with_files and \
                (row["Directory_"], row["Component"]) not in created:
            out.error("ICE18", f"the key path of component {row['Component']} is its folder "
                               f"{row['Directory_']}, which is not in CreateFolder")


def parents(db):
    return {r["Directory"]: r["Directory_Parent"] for r in db.rows("Directory")}


def ancestors(db, directory):
    up = parents(db)
    seen = []
    while directory and directory not in seen:
        seen.append(directory)
        directory = up.get(directory)
    return seen


def in_profile(db, directory, folders=PROFILE_FOLDERS):
    return any(d in folders for d in ancestors(db, directory))


def target_path(db, directory):
    """A directory's target path, as its chain of long target names."""
    rows = db.tables["Directory"].by("Directory") if "Directory" in db.tables else {}
    names = []
    for d in ancestors(db, directory):
        row = rows.get(d)
        target = row["DefaultDir"].split(":")[0] if row else "."
        # The root, and the system folders, which Windows Installer resolves
        # by their own name whatever their DefaultDir says.
        if row is None or row["Directory_Parent"] is None or (target == "." and d.endswith("Folder")):
            names.append(d)
            break
        if target != ".":
            names.append(names_of(target)[1].lower())
    return "\\".join(reversed(names))


def ice30(db, out):
    """No two files of different components install to the same path, by long or short name."""
    directory_of = {r["Component"]: r["Directory_"] for r in db.rows("Component")}
    taken = {}
    for row in db.rows("File"):
        if row["FileName"] is None:
            continue
        folder = target_path(db, directory_of.get(row["Component_"]))
        short, long = names_of(row["FileName"])
        for name in {n.lower() for n in (short, long) if n}:
            other = taken.get((folder, name))
            if other and other[1] != row["Component_"]:
                out.error("ICE30", f"files {other[0]} and {row['File']} both install {name} into {folder}")
            taken.setdefault((folder, name), (row["File"], row["Component_"]))


def key_path_in_hkcu(db, component, roots):
    if not int(component["Attributes"] or 0) & REGISTRY_KEY_PATH:
        return "it must use a registry value under HKCU as its KeyPath, not a file or its folder"
    registry = db.tables.get("Registry")
    row = registry.by("Registry").get(component["KeyPath"]) if registry else None
    if row is None:
        return f"its KeyPath registry value {component['KeyPath']} does not exist"
    if int(row["Root"]) not in roots:
        return "its KeyPath registry value must be under HKCU"
    if row["Component_"] != component["Component"]:
        return f"its KeyPath registry value {row['Registry']} belongs to {row['Component_']}"
    return None


def ice38(db, out):
    """A component installed into a user's profile is keyed on HKCU."""
    for row in db.rows("Component"):
        if in_profile(db, row["Directory_"]):
            reason = key_path_in_hkcu(db, row, (HKCU,))
            if reason:
                out.error("ICE38", f"component {row['Component']} installs to the user profile: {reason}")


def advertised(db, shortcut):
    return shortcut["Target"] in {r["Feature"] for r in db.rows("Feature")}


def ice43(db, out):
    """A component with non-advertised shortcuts is keyed on HKCU."""
    components = db.tables["Component"].by("Component") if "Component" in db.tables else {}
    for name in sorted({s["Component_"] for s in db.rows("Shortcut") if not advertised(db, s)}):
        reason = key_path_in_hkcu(db, components[name], (HKCU, HKMU)) if name in components else None
        if reason:
            out.error("ICE43", f"component {name} has non-advertised shortcuts: {reason}")


def ice50(db, out):
    """Shortcut icons an .exe or .ico; an advertised one's matches its target's extension."""
    components = db.tables["Component"].by("Component") if "Component" in db.tables else {}
    files = db.tables["File"].by("File") if "File" in db.tables else {}
    for row in db.rows("Shortcut"):
        icon = row["Icon_"]
        if not icon:
            continue
        extension = icon.rpartition(".")[2].lower()
        if extension not in ("exe", "ico"):
            out.warning("ICE50", f"the icon {icon} of shortcut {row['Shortcut']} is not an .exe or .ico")
        if advertised(db, row):
            key = files.get(components.get(row["Component_"], {}).get("KeyPath"))
            if key and names_of(key["FileName"])[1].rpartition(".")[2].lower() != extension:
                out.error("ICE50", f"the extension of icon {icon} of shortcut {row['Shortcut']} does not match "
                                   f"the key file of component {row['Component_']}")


def ice57(db, out):
    """No component mixes per-user and per-machine data."""
    registry = {r["Registry"]: r for r in db.rows("Registry")}

    def kind_of_registry(row):
        root = int(row["Root"])
        return "user" if root == HKCU else "either" if root == HKMU else "machine"

    def kind_of_folder(directory):
        return "user" if in_profile(db, directory) else "machine"

    for component in db.rows("Component"):
        name = component["Component"]
        kinds = set()
        if any(f["Component_"] == name for f in db.rows("File")):
            kinds.add(kind_of_folder(component["Directory_"]))
        kinds |= {kind_of_registry(r) for r in registry.values() if r["Component_"] == name}
        kinds |= {kind_of_folder(s["Directory_"]) for s in db.rows("Shortcut")
                  if s["Component_"] == name and not advertised(db, s)}
        if int(component["Attributes"] or 0) & REGISTRY_KEY_PATH and component["KeyPath"] in registry:
            key = kind_of_registry(registry[component["KeyPath"]])
        else:
            key = kind_of_folder(component["Directory_"])
        kinds.add(key)
        if {"user", "machine"} <= kinds:
            if key == "user":
                out.warning("ICE57", f"component {name} has both per-user and per-machine data with an HKCU "
                                     "registry KeyPath")
            else:
                keyed = "a KeyPath that can be either" if key == "either" else "a per-machine KeyPath"
                out.error("ICE57", f"component {name} has both per-user and per-machine data with {keyed}")
        elif key == "machine" and "either" in kinds:
            out.error("ICE57", f"component {name} has a registry entry that can be either per-user or "
                               "per-machine and a per-machine KeyPath")
        elif key == "either" and "user" in kinds:
            out.error("ICE57", f"component {name} has per-user data and a KeyPath that can be either")


def ice60(db, out):
    """A versioned file is not hashed, and names its language."""
    hashed = {r["File_"] for r in db.rows("MsiFileHash")}
    files = {r["File"] for r in db.rows("File")}
    for row in db.rows("File"):
        version = row["Version"]
        if version is None or version in files:  # unversioned, or a companion file
            continue
        if row["File"] in hashed:
            out.error("ICE60", f"the file {row['File']} is versioned; it cannot be hashed")
        if not row["Language"] and not names_of(row["FileName"])[1].lower().endswith((".ttf", ".fon", ".otf")):
            out.warning("ICE60", f"the file {row['File']} is versioned but names no language")


def version_tuple(text):
    return tuple(int(p) for p in text.split(".")) + (0,) * (4 - len(text.split(".")))


def ice61(db, out):
    """The Upgrade table removes only older versions, through secure public properties."""
    product = db.property("ProductVersion") or ""
    secure = set((db.property("SecureCustomProperties") or "").split(";"))
    authored = {r["Property"] for r in db.rows("Property")}
    seen = set()
    for row in db.rows("Upgrade"):
        action = row["ActionProperty"]
        if action in authored:
            out.error("ICE61", f"Upgrade.ActionProperty {action} must not be authored in the Property table")
        if action != action.upper():
            out.error("ICE61", f"Upgrade.ActionProperty {action} must not contain lower case letters")
        if action not in secure:
            out.error("ICE61", f"Upgrade.ActionProperty {action} must be added to SecureCustomProperties")
        if action in seen:
            out.error("ICE61", f"Upgrade.ActionProperty {action} may be used in only one record")
        seen.add(action)
        low, high = row["VersionMin"], row["VersionMax"]
        if any(v is not None and not VERSION.match(v) for v in (low, high)):
            out.error("ICE61", f"Upgrade {action}: an invalid version ({low}, {high})")
            continue
        if low and high and version_tuple(high) < version_tuple(low):
            out.error("ICE61", f"Upgrade.VersionMax cannot be less than Upgrade.VersionMin ({action})")
        attributes = int(row["Attributes"] or 0)
        if attributes & 0x2 or not VERSION.match(product):  # only detects
            continue
        inclusive = attributes & 0x200
        if high is None or version_tuple(high)[:3] > version_tuple(product)[:3] or \
                (inclusive and version_tuple(high)[:3] == version_tuple(product)[:3]):
            out.error("ICE61", f"Upgrade {action} removes a version newer than or equal to this one "
                               f"({high or 'no maximum'}, this is {product})")


def sequence_of(db, table):
    rows = [r for r in db.rows(table) if r["Sequence"] is not None and int(r["Sequence"]) > 0]
    return sorted(rows, key=lambda r: int(r["Sequence"]))


def ice63(db, out):
    """RemoveExistingProducts where Windows Installer allows it."""
    steps = [r["Action"] for r in sequence_of(db, "InstallExecuteSequence")]
    if "RemoveExistingProducts" not in steps:
        return
    at = steps.index("RemoveExistingProducts")
    previous = steps[at - 1] if at else None

    def before(a, b):
        return a in steps and b in steps and steps.index(a) < steps.index(b)

    if "InstallValidate" in steps and "InstallInitialize" in steps and \
            before("InstallValidate", "RemoveExistingProducts") and before("RemoveExistingProducts", "InstallInitialize"):
        return
    if previous in ("InstallInitialize", "InstallExecute", "InstallExecuteAgain"):
        return
    if "InstallFinalize" in steps and before("InstallFinalize", "RemoveExistingProducts"):
        return
    out.warning("ICE63", f"RemoveExistingProducts comes after {previous}: it must come between InstallValidate and "
                         "InstallInitialize, right after InstallInitialize, InstallExecute or InstallExecuteAgain, "
                         "or after InstallFinalize")


def ice68(db, out):
    """Each custom action's type is a valid one."""
    for row in db.rows("CustomAction"):
        kind = int(row["Type"])
        if kind & 0x3F not in VALID_BASE_TYPES:
            out.error("ICE68", f"custom action {row['Action']} has an invalid type {kind}")
            continue
        if kind & ~0x3F & ~(0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000 | 0x4000):
            out.error("ICE68", f"custom action {row['Action']} has unknown flags in its type {kind}")
        if kind & IN_SCRIPT and kind & (ROLLBACK | COMMIT) == ROLLBACK | COMMIT:
            out.error("ICE68", f"custom action {row['Action']} is both a rollback and a commit action ({kind})")
        if not kind & IN_SCRIPT and kind & NO_IMPERSONATE:
            out.warning("ICE68", f"custom action {row['Action']} is immediate but sets NoImpersonate (0x800), "
                                 f"which only an in-script action takes ({kind})")
        if not kind & IN_SCRIPT and kind & 0x4000:
            out.warning("ICE68", f"custom action {row['Action']} is immediate but sets TSAware (0x4000) ({kind})")


def ice72(db, out):
    """The advertising sequence runs only the built-in custom action types."""
    actions = {r["Action"]: int(r["Type"]) for r in db.rows("CustomAction")}
    for row in db.rows("AdvtExecuteSequence"):
        kind = actions.get(row["Action"])
        if kind is not None and kind & 0x3F not in (19, 35, 51):
            out.error("ICE72", f"custom action {row['Action']} (type {kind}) is in AdvtExecuteSequence")


def ice77(db, out):
    """In-script custom actions lie between InstallInitialize and InstallFinalize."""
    actions = {r["Action"]: int(r["Type"]) for r in db.rows("CustomAction")}
    for table in EXECUTE_SEQUENCES:
        at = {r["Action"]: int(r["Sequence"]) for r in db.rows(table) if r["Sequence"] is not None}
        start, end = at.get("InstallInitialize"), at.get("InstallFinalize")
        for action, number in at.items():
            if action in actions and actions[action] & IN_SCRIPT and \
                    (start is None or end is None or not start < number < end):
                out.error("ICE77", f"{action} is an in-script custom action; in {table} it must come between "
                                   "InstallInitialize and InstallFinalize")


def ice82(db, out):
    """No two actions of a sequence share a number."""
    for table in SEQUENCES:
        seen = {}
        for row in sequence_of(db, table):
            number = int(row["Sequence"])
            if number in seen:
                out.warning("ICE82", f"{row['Action']} has the same sequence number {number} as {seen[number]} "
                                     f"in {table}")
            seen.setdefault(number, row["Action"])


def ice91(db, out):
    """No file or shortcut in a folder that stays per-user in a per-machine installation."""
    directory_of = {r["Component"]: r["Directory_"] for r in db.rows("Component")}
    for row in db.rows("File"):
        if in_profile(db, directory_of.get(row["Component_"]), PER_USER_ONLY_FOLDERS):
            out.warning("ICE91", f"the file {row['File']} installs to a per-user only folder")
    for row in db.rows("Shortcut"):
        if in_profile(db, row["Directory_"], PER_USER_ONLY_FOLDERS):
            out.warning("ICE91", f"the shortcut {row['Shortcut']} installs to a per-user only folder")


def ice64(db, out):
    """A folder made in a user's profile is removed again (RemoveFile)."""
    removed = {r["DirProperty"] for r in db.rows("RemoveFile")}
    for row in db.rows("Directory"):
        name = row["Directory"]
        if name not in PROFILE_FOLDERS and in_profile(db, name) and name not in removed:
            out.error("ICE64", f"the folder {name} is in the user profile but not in the RemoveFile table")


# Rules of our own.

def short_names(db, out):
    """With SHORTFILENAMES, Windows Installer uses a name's short form: every
    long name carries one, unique in its folder."""
    directory_of = {r["Component"]: r["Directory_"] for r in db.rows("Component")}
    names = [("File", r["File"], directory_of.get(r["Component_"]), r["FileName"]) for r in db.rows("File")]
    names += [("Shortcut", r["Shortcut"], r["Directory_"], r["Name"]) for r in db.rows("Shortcut")]
    names += [("Directory", r["Directory"], r["Directory_Parent"], side)
              for r in db.rows("Directory") if r["Directory_Parent"] for side in r["DefaultDir"].split(":")[:1]
              if side != "."]
    taken = {}
    for table, key, folder, value in names:
        if value is None:
            continue
        short, long = names_of(value)
        if short is None and not short_name_valid(long):
            out.error("SHORTNAME", f"{table} {key}: {long!r} has no short name")
        name = (short or long).upper()
        where = (target_path(db, folder), name)
        if where in taken and taken[where] != (table, key):
            out.error("SHORTNAME", f"{table} {key}: the short name {name} is also {taken[where][0]} "
                                   f"{taken[where][1]}'s")
        taken.setdefault(where, (table, key))


def programs_version(db, out):
    """Every versioned file is of the product's version: Windows Installer
    copies a file over an installed one only when it is newer, so a package
    whose files keep an older or equal version under a newer product loses
    them in a major upgrade that removes the earlier product after costing."""
    product = db.property("ProductVersion")
    files = {r["File"] for r in db.rows("File")}
    for row in db.rows("File"):
        version = row["Version"]
        if version is None or version in files or not product or not VERSION.match(version):
            continue
        if version_tuple(version) != version_tuple(product):
            out.error("VERSION", f"the file {row['File']} is version {version}, the product {product}")


CHECKS = [ice03, ice06, ice08, ice18, ice30, ice38, ice43, ice50, ice57, ice60, ice61, ice63, ice64, ice68, ice72,
          ice77, ice82, ice91, short_names, programs_version]


def validate(db):
    out = Findings()
    for check in CHECKS:
        check(db, out)
    return out.lines


def main(arguments):
    if not arguments:
        sys.exit(__doc__)
    failed = False
    for package in arguments:
        lines = validate(load(package))
        for line in lines:
            print(f"{package}: {line}")
        failed = failed or bool(lines)
    if not failed:
        print(f"{' '.join(arguments)}: valid")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
