#!/usr/bin/env python3
"""The icon script: well-formed icon files, the same bytes on every run, twelve
icons told apart at 16 pixels, and the README's contact sheet up to date."""

import itertools
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True
sys.path.insert(0, str(TOP / "scripts"))
import icons  # noqa: E402
import profiles  # noqa: E402

PROFILES = profiles.load()
SHEET = TOP / "docs" / "images" / "launcher-icons.png"


def parse_ico(data):
    """The images of an icon file: {size: (bit count, rows of (b, g, r, a) top first, AND mask rows)}."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = {}
    for i in range(count):
        width, height, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        assert offset + length <= len(data), "an image runs past the end"
        size = width or 256
        header = struct.unpack_from("<IiiHHIIiiII", data, offset)
        assert header[:5] == (40, size, 2 * size, 1, bits), f"bitmap header of {size}: {header}"
        assert width == height and colours == 0 and planes == 1
        stride = size * 4
        mask_stride = ((size + 31) // 32) * 4
        assert length == 40 + size * stride + size * mask_stride, f"length of {size}"
        pixels, masks = [], []
        for row in range(size):
            start = offset + 40 + row * stride
            pixels.append([tuple(data[start + 4 * x:start + 4 * x + 4]) for x in range(size)])
            mstart = offset + 40 + size * stride + row * mask_stride
            masks.append([(data[mstart + x // 8] >> (7 - x % 8)) & 1 for x in range(size)])
        images[size] = (bits, pixels[::-1], masks[::-1])
    return images


def linear(c):
    """An sRGB channel (0 to 255) as linear light."""
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def lab(rgb):
    r, g, b = (linear(c) for c in rgb)
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 0.008856 else 7.787 * t + 16 / 116

    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


class IconFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folders = [tempfile.TemporaryDirectory() for _ in range(2)]
        for folder in cls.folders:
            subprocess.run([sys.executable, str(TOP / "scripts" / "icons.py"), "ico", folder.name], check=True)

    @classmethod
    def tearDownClass(cls):
        for folder in cls.folders:
            folder.cleanup()

    def icon(self, profile, run=0):
        return (pathlib.Path(self.folders[run].name) / f"{profile.deliverable}.ico").read_bytes()

    def test_two_runs_give_the_same_bytes(self):
        for profile in PROFILES:
            self.assertEqual(self.icon(profile, 0), self.icon(profile, 1), profile.deliverable)

    def test_every_icon_has_16_24_32_and_48_pixels_in_32_bits_with_a_matching_mask(self):
        for profile in PROFILES:
            images = parse_ico(self.icon(profile))
            self.assertEqual(sorted(images), [16, 24, 32, 48], profile.deliverable)
            for size, (bits, pixels, mask) in images.items():
                self.assertEqual(bits, 32)
                for y in range(size):
                    for x in range(size):
                        transparent = pixels[y][x][3] == 0
                        self.assertEqual(mask[y][x], int(transparent), f"{profile.deliverable} {size}px ({x},{y})")
                # Opaque in the middle, see-through in the corners.
                self.assertEqual(pixels[size // 2][size // 2][3], 255)
                self.assertEqual(pixels[0][0][3], 0)

    def test_the_letter_is_the_modules_initial(self):
        # The 16-pixel image, cut to the letter's box, shows the font's glyph.
        for profile in PROFILES:
            _, pixels, _ = parse_ico(self.icon(profile))[16]
            fill = tuple(reversed(icons.rgb(profile.icon_colour)))
            scale, left, top = icons.SCALE[16], (16 - 5 * icons.SCALE[16]) // 2, (16 - 7 * icons.SCALE[16]) // 2
            drawn = tuple(
                "".join("." if pixels[top + gy * scale][left + gx * scale][:3] == fill else "#" for gx in range(5))
                for gy in range(7))
            self.assertEqual(drawn, icons.FONT[profile.module[0].upper()], profile.deliverable)


class ToldApart(unittest.TestCase):
    def test_no_two_launchers_share_an_initial(self):
        initials = [p.module[0].upper() for p in PROFILES]
        self.assertEqual(len(set(initials)), len(initials), initials)

    def test_no_two_colours_are_alike(self):
        # CIE76 distance: about 2 is just noticeable, above 20 is plainly another colour.
        for a, b in itertools.combinations(PROFILES, 2):
            la, lb = lab(icons.rgb(a.icon_colour)), lab(icons.rgb(b.icon_colour))
            distance = sum((x - y) ** 2 for x, y in zip(la, lb)) ** 0.5
            self.assertGreater(distance, 20, f"{a.deliverable} and {b.deliverable}")

    def test_every_letter_stands_out_from_its_ground(self):
        for profile in PROFILES:
            fill = icons.rgb(profile.icon_colour)
            ink = icons.letter_colour(fill)
            light, dark = sorted((icons.relative_luminance(fill), icons.relative_luminance(ink)), reverse=True)
            self.assertGreaterEqual((light + 0.05) / (dark + 0.05), 3.0, profile.deliverable)


class ContactSheet(unittest.TestCase):
    def test_the_readme_picture_shows_the_icons_drawn_now(self):
        result = subprocess.run([sys.executable, str(TOP / "scripts" / "icons.py"), "check-sheet", str(SHEET)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
