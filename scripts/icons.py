#!/usr/bin/env python3
"""Draws the twelve launcher icons from profiles/profiles.def, byte for byte the
same on every run: a rounded square in the profile's colour with the module's
initial from a built-in 5x7 font, so that the twelve differ in colour and in
letter even at 16 pixels on the task bar.

  icons.py ico DIR            one DIR/<Deliverable>.ico per profile (16, 24, 32, 48 px, 32-bit)
  icons.py sheet FILE.png     a contact sheet of the twelve, for the README
  icons.py check-sheet FILE   fails when FILE does not show what `sheet` draws now
"""

import argparse
import pathlib
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import profiles  # noqa: E402

SIZES = (16, 24, 32, 48)
# Pixels per font dot at each size: as large as stays legible at 16 px, with
# room around the letter at the larger sizes.
SCALE = {16: 2, 24: 3, 32: 3, 48: 5}

# fmt: off
FONT = {
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "F": ("#####", "#....", "#....", "####.", "#....", "#....", "#...."),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": (".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "J": ("..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "Q": (".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."),
    "X": ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
    "Z": ("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    " ": (".....",) * 7,
}
# fmt: on
GLYPH_WIDTH, GLYPH_HEIGHT = 5, 7

WHITE = (255, 255, 255)
INK = (24, 24, 24)


def rgb(colour):
    return (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF


def relative_luminance(colour):
    """As WCAG defines it, for the contrast between letter and ground."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def letter_colour(fill):
    """White or near-black, whichever stands out more from the fill."""
    ground = relative_luminance(fill)
    on_white = (relative_luminance(WHITE) + 0.05) / (ground + 0.05)
    on_ink = (ground + 0.05) / (relative_luminance(INK) + 0.05)
    return WHITE if on_white >= on_ink else INK


def darker(fill):
    return tuple(c * 5 // 8 for c in fill)


def inside_rounded(x4, y4, size4, radius4):
    """Whether the sub-pixel centre (x4 + 1/2, y4 + 1/2), in quarter pixels, lies in
    the rounded square of side size4 and corner radius radius4 (quarter pixels)."""
    cx, cy = 2 * x4 + 1, 2 * y4 + 1  # doubled, so that centres are integers
    lo, hi = 2 * radius4, 2 * (size4 - radius4)
    dx = lo - cx if cx < lo else (cx - hi if cx > hi else 0)
    dy = lo - cy if cy < lo else (cy - hi if cy > hi else 0)
    return dx * dx + dy * dy <= (2 * radius4) ** 2


def draw_icon(profile, size):
    """The icon at one size: rows of (r, g, b, a), top row first."""
    fill = rgb(profile.icon_colour)
    edge = darker(fill)
    border = max(1, size // 16)
    radius = max(3, size // 5)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            # 4x4 samples per pixel: the coverage gives soft corners.
            covered, sums = 0, [0, 0, 0]
            for sy in range(4):
                for sx in range(4):
                    x4, y4 = 4 * x + sx, 4 * y + sy
                    if not inside_rounded(x4, y4, 4 * size, 4 * radius):
                        continue
                    inner = inside_rounded(x4 - 4 * border, y4 - 4 * border, 4 * (size - 2 * border),
                                           4 * (radius - border))
                    colour = fill if inner else edge
                    covered += 1
                    for i in range(3):
                        sums[i] += colour[i]
            if covered:
                row.append((sums[0] // covered, sums[1] // covered, sums[2] // covered, covered * 255 // 16))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    # The module's initial, centred, in whole pixels.
    glyph = FONT[profile.module[0].upper()]
    scale = SCALE[size]
    ink = letter_colour(fill)
    left = (size - GLYPH_WIDTH * scale) // 2
    top = (size - GLYPH_HEIGHT * scale) // 2
    for gy, line in enumerate(glyph):
        for gx, dot in enumerate(line):
            if dot != "#":
                continue
            for y in range(top + gy * scale, top + (gy + 1) * scale):
                for x in range(left + gx * scale, left + (gx + 1) * scale):
                    pixels[y][x] = (*ink, 255)
    return pixels


def ico_bytes(profile):
    """A Windows icon file: one 32-bit BMP image per size, with its AND mask."""
    images = []
    for size in SIZES:
        pixels = draw_icon(profile, size)
        mask_stride = ((size + 31) // 32) * 4
        colour = bytearray()
        mask = bytearray()
        for row in reversed(pixels):  # BMP rows go bottom up
            bits = bytearray(mask_stride)
            for x, (r, g, b, a) in enumerate(row):
                colour += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        images.append((size, header + colour + mask))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


# ---- The contact sheet ------------------------------------------------------

LIGHT = (240, 240, 240)
TASK_BAR = (32, 32, 40)
LABEL = (40, 40, 40)
CELL_WIDTH, CELL_HEIGHT, MARGIN = 156, 84, 8
COLUMNS = 4


def blend(under, over):
    r, g, b, a = over
    return tuple((o * a + u * (255 - a)) // 255 for o, u in zip((r, g, b), under))


def paste(canvas, pixels, left, top):
    for y, row in enumerate(pixels):
        for x, p in enumerate(row):
            canvas[top + y][left + x] = blend(canvas[top + y][left + x], p)


def write_text(canvas, text, left, top, colour):
    for i, char in enumerate(text.upper()):
        for gy, line in enumerate(FONT[char]):
            for gx, dot in enumerate(line):
                if dot == "#":
                    canvas[top + gy][left + i * (GLYPH_WIDTH + 1) + gx] = colour


def draw_sheet(all_profiles):
    """Each profile in a cell: 48, 32 and 16 px on a light ground, 16 px on a
    dark task bar, and the module's name."""
    rows = (len(all_profiles) + COLUMNS - 1) // COLUMNS
    width = MARGIN + COLUMNS * CELL_WIDTH
    height = MARGIN + rows * CELL_HEIGHT
    canvas = [[LIGHT] * width for _ in range(height)]
    for n, profile in enumerate(all_profiles):
        left = MARGIN + (n % COLUMNS) * CELL_WIDTH
        top = MARGIN + (n // COLUMNS) * CELL_HEIGHT
        x = left
        for size in (48, 32, 16):
            paste(canvas, draw_icon(profile, size), x, top + 48 - size)
            x += size + 8
        for y in range(top + 24, top + 48):
            for bar_x in range(x, x + 32):
                canvas[y][bar_x] = TASK_BAR
        paste(canvas, draw_icon(profile, 16), x + 8, top + 28)
        write_text(canvas, profile.module, left, top + 58, LABEL)
    return canvas


def png_bytes(canvas):
    height, width = len(canvas), len(canvas[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in canvas)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """The header and the filtered scan lines of a PNG (any zlib gives the same)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    position, header, idat = 8, b"", b""
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    return header, zlib.decompress(idat)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=("ico", "sheet", "check-sheet"))
    parser.add_argument("target", type=pathlib.Path)
    parser.add_argument("--profiles", type=pathlib.Path, default=profiles.PROFILES_DEF)
    args = parser.parse_args()
    all_profiles = profiles.load(args.profiles)

    if args.action == "ico":
        args.target.mkdir(parents=True, exist_ok=True)
        for profile in all_profiles:
            (args.target / f"{profile.deliverable}.ico").write_bytes(ico_bytes(profile))
        return 0
    sheet = png_bytes(draw_sheet(all_profiles))
    if args.action == "sheet":
        args.target.parent.mkdir(parents=True, exist_ok=True)
        args.target.write_bytes(sheet)
        return 0
    if not args.target.exists() or png_pixels(args.target.read_bytes()) != png_pixels(sheet):
        print(f"{args.target} does not show the icons of {args.profiles}; "
              f"run: scripts/icons.py sheet {args.target}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
