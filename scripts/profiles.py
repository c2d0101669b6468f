"""The rows of profiles/profiles.def, for the scripts that draw the icons, make
the package and check the README. The C++ code reads the same file as an
X-macro, so this parser accepts exactly its one-row-per-line form."""

import pathlib
import re
from dataclasses import dataclass

TOP = pathlib.Path(__file__).resolve().parent.parent
PROFILES_DEF = TOP / "profiles" / "profiles.def"

_ROW = re.compile(r"^PROFILE\((.*)\)\s*$")
_FIELD = re.compile(r'\s*("(?:[^"\\]|\\.)*"|[^,]+?)\s*(?:,|$)')
_ESCAPES = {"\\": "\\", '"': '"', "'": "'", "n": "\n", "r": "\r", "t": "\t", "0": "\0"}


@dataclass(frozen=True)
class Profile:
    deliverable: str
    path_file: bytes  # code page 1252, as the program uses it
    warning_file: bytes
    warning_program: bytes
    filter_label: bytes
    client_width: int
    client_height: int
    generation: str  # "Newer" or "Older"
    icon_colour: int  # 0xRRGGBB

    @property
    def module(self) -> str:
        """The module's word: the deliverable's name after "Launch"."""
        return self.deliverable.removeprefix("Launch")

    @property
    def path_file_name(self) -> str:
        """The path file's name without its folder."""
        return self.path_file.decode("cp1252").rsplit("\\", 1)[-1]


def _c_string(literal: str) -> bytes:
    """The bytes of a C string literal: escapes \\\\, \\", \\xNN and the usual letters."""
    body, out, i = literal[1:-1], bytearray(), 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("ascii")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            digits = re.match(r"[0-9A-Fa-f]+", body[i + 2 :]).group(0)
            out.append(int(digits, 16) & 0xFF)
            i += 2 + len(digits)
        else:
            out += _ESCAPES[e].encode("ascii")
            i += 2
    return bytes(out)


def _fields(arguments: str) -> list[str]:
    fields, position = [], 0
    while position < len(arguments):
        match = _FIELD.match(arguments, position)
        if not match or match.end() == position:
            raise ValueError(f"cannot read the fields of: {arguments}")
        fields.append(match.group(1))
        position = match.end()
    return fields


def load(path: pathlib.Path = PROFILES_DEF) -> list[Profile]:
    profiles = []
    for number, line in enumerate(path.read_text(encoding="ascii").splitlines(), 1):
        match = _ROW.match(line)
        if not match:
            continue
        f = _fields(match.group(1))
        if len(f) != 9:
            raise ValueError(f"{path}:{number}: expected 9 fields, found {len(f)}")
        if f[7] not in ("Newer", "Older"):
            raise ValueError(f"{path}:{number}: unknown generation {f[7]}")
        profiles.append(
            Profile(f[0], _c_string(f[1]), _c_string(f[2]), _c_string(f[3]), _c_string(f[4]),
                    int(f[5], 0), int(f[6], 0), f[7], int(f[8], 0)))
    if not profiles:
        raise ValueError(f"{path}: no PROFILE rows")
    return profiles
