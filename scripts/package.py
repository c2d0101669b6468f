#!/usr/bin/env python3
"""Makes the zip that a workstation installer gets: the twelve 32-bit programs
of a build and LEIA-ME.txt (package/LEIA-ME.txt.in filled in from
profiles.def, in code page 1252 with CR LF). The same build gives the same
bytes: entries sorted, every time stamp the commit's.

  package.py --build build/win32 [--out FILE]
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import textwrap
import time
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import profiles  # noqa: E402

GUIDE = profiles.TOP / "package" / "LEIA-ME.txt.in"


def project_version(build):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    raise SystemExit(f"{build}: no CMAKE_PROJECT_VERSION in CMakeCache.txt; configure it first")


def epoch():
    """The build's time: SOURCE_DATE_EPOCH, else the commit's, else 1980."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        try:
            value = subprocess.run(["git", "-C", str(profiles.TOP), "log", "-1", "--format=%ct"],
                                   capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            value = ""
    return max(int(value), 315532800) if value else 315532800  # a zip holds no time before 1980


def stamp():
    """The entries' time, as the zip holds it."""
    return time.gmtime(epoch())[:6]


def program_table(all_profiles):
    rows = [("Programa", "Arquivo de caminho", "O primeiro aviso cita")]
    for p in all_profiles:
        cited = f"{p.warning_file.decode('cp1252')}, {p.warning_program.decode('cp1252')}"
        rows.append((f"{p.deliverable}.exe", p.path_file_name, cited))
    widths = [max(len(row[i]) for row in rows) for i in range(2)]
    return "\n".join(f"{a:<{widths[0]}}  {b:<{widths[1]}}  {c}" for a, b, c in rows)


def guide(all_profiles, version):
    text = GUIDE.read_text(encoding="utf-8")
    older = [f"{p.deliverable}.exe" for p in all_profiles if p.generation == "Older"]
    older_text = ", ".join(older[:-1]) + " e " + older[-1] if len(older) > 1 else "".join(older)
    text = text.replace("@VERSAO@", version).replace("@PROGRAMAS@", program_table(all_profiles))
    text = text.replace("@GERACAO_ANTIGA@", textwrap.fill(older_text, 76, subsequent_indent="    "))
    # A placeholder is @NAME@; a lone "@" is text (wevtutil's query has one).
    if re.search(r"@[A-Z_]+@", text):
        raise SystemExit(f"{GUIDE}: a placeholder was left unfilled")
    # Notepad on any Windows: the ANSI code page and CR LF.
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, required=True, help="a configured and built win32 tree")
    parser.add_argument("--out", type=pathlib.Path, help="default: dist/zandolir-launchers-<version>.zip")
    args = parser.parse_args()

    all_profiles = profiles.load()
    version = project_version(args.build)
    folder = f"zandolir-launchers-{version}"
    out = args.out or profiles.TOP / "dist" / f"{folder}.zip"

    files = {"LEIA-ME.txt": guide(all_profiles, version)}
    for p in all_profiles:
        program = args.build / "bin" / f"{p.deliverable}.exe"
        if not program.is_file():
            raise SystemExit(f"{program} is missing; build the win32 preset first")
        files[program.name] = program.read_bytes()

    when = stamp()
    out.parent.mkdir(parents=True, exist_ok=True)
    partial = out.with_name(out.name + ".part")
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(f"{folder}/{name}", date_time=when)
            entry.create_system = 0  # MS-DOS: the same header on every build machine
            entry.external_attr = 0
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, files[name], compresslevel=9)
    partial.replace(out)
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
