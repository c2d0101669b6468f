#!/usr/bin/env python3
"""scripts/share_resources.py on resource objects made here, laid out as
windres lays them out: each resource's bytes stored once, every data entry
still pointing at its own resource's bytes, the section symbol's length
record following the section, and what the script cannot carry over refused."""

import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
FILE_HEADER = struct.Struct("<HHIIIHH")
SECTION_HEADER = struct.Struct("<8sIIIIIIHHI")
RELOCATION = struct.Struct("<IIH")
SYMBOL = struct.Struct("<8sIhHBB")
SECTION_DEFINITION = struct.Struct("<IHHIHB3s")
I386, AMD64 = 0x14C, 0x8664
IMAGE_RELATIVE = {I386: 0x0007, AMD64: 0x0003}
# What windres puts before the data entries: the directory and its names.
DIRECTORY = bytes(range(1, 41))
MESSAGES = b"the message table" * 5
VERSION = b"the version resource"


def resource_object(resources, machine=I386, length_record=True, after=b""):
    """One .rsrc section as windres writes it: the directory, a data entry a
    resource, each resource's bytes on an 8-byte boundary, then `after`."""
    entries_at = len(DIRECTORY)
    data = bytearray(DIRECTORY + bytes(16 * len(resources)))
    for index, blob in enumerate(resources):
        data += bytes(-len(data) % 8)
        struct.pack_into("<IIII", data, entries_at + 16 * index, len(data), len(blob), 1252, 0)
        data += blob
    data += after
    relocations = b"".join(RELOCATION.pack(entries_at + 16 * index, 0, IMAGE_RELATIVE[machine])
                           for index in range(len(resources)))
    headers = FILE_HEADER.size + SECTION_HEADER.size
    symbols = SYMBOL.pack(b".rsrc\0\0\0", 0, 1, 0, 3, 1 if length_record else 0)
    if length_record:
        symbols += SECTION_DEFINITION.pack(len(data), len(resources), 0, 0, 0, 0, bytes(3))
    symbols_at = headers + len(data) + len(relocations)
    return (FILE_HEADER.pack(machine, 1, 0, symbols_at, len(symbols) // SYMBOL.size, 0, 0x104) +
            SECTION_HEADER.pack(b".rsrc\0\0\0", 0, 0, len(data), headers, headers + len(data), 0,
                                len(resources), 0, 0xC0300040) + bytes(data) + relocations + symbols +
            struct.pack("<I", 4))


def read(obj):
    """The section's bytes, each data entry's resource bytes and offset, and
    the length record of the section symbol (None without one)."""
    _, _, _, symbols_at, symbol_count, _, _ = FILE_HEADER.unpack_from(obj, 0)
    _, _, _, size, raw_at, relocations_at, _, relocation_count, _, _ = SECTION_HEADER.unpack_from(
        obj, FILE_HEADER.size)
    data = obj[raw_at:raw_at + size]
    entries = []
    for index in range(relocation_count):
        at, _, _ = RELOCATION.unpack_from(obj, relocations_at + index * RELOCATION.size)
        offset, length = struct.unpack_from("<II", data, at)
        entries.append((data[offset:offset + length], offset))
    length_record = None
    if symbol_count > 1:
        length_record = SECTION_DEFINITION.unpack_from(obj, symbols_at + SYMBOL.size)[0]
    return data, entries, length_record


def run(obj):
    with tempfile.TemporaryDirectory() as folder:
        source, target = pathlib.Path(folder) / "in.o", pathlib.Path(folder) / "out.obj"
        source.write_bytes(obj)
        result = subprocess.run([sys.executable, str(TOP / "scripts" / "share_resources.py"), str(source),
                                 str(target)], capture_output=True, text=True)
        return result, target.read_bytes() if result.returncode == 0 else None


class ShareResources(unittest.TestCase):
    def test_each_resource_is_stored_once_and_every_entry_reads_its_own_bytes(self):
        cases = [
            ("the message table under four languages", [MESSAGES] * 4 + [VERSION], 2),
            ("four copies that differ", [MESSAGES + bytes([n]) for n in range(4)], 4),
            ("one resource", [VERSION], 1),
            ("copies apart from each other", [MESSAGES, VERSION, MESSAGES], 2),
        ]
        for what, resources, copies in cases:
            for machine in (I386, AMD64):
                with self.subTest(what, machine=hex(machine)):
                    obj = resource_object(resources, machine)
                    result, out = run(obj)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    data, entries, length_record = read(out)
                    self.assertEqual([blob for blob, _ in entries], resources)
                    self.assertEqual(len({offset for _, offset in entries}), copies)
                    self.assertTrue(all(offset % 8 == 0 for _, offset in entries))
                    self.assertEqual(data[:len(DIRECTORY)], DIRECTORY)
                    for blob in resources:
                        self.assertEqual(data.count(blob), 1, "stored once")
                    self.assertEqual(length_record, len(data), "the section symbol's length")

    def test_a_section_symbol_without_a_length_record_is_left_as_it_was(self):
        obj = resource_object([MESSAGES] * 4, length_record=False)
        result, out = run(obj)
        self.assertEqual(result.returncode, 0, result.stderr)
        symbols_at = FILE_HEADER.unpack_from(out, 0)[3]
        self.assertEqual(out[symbols_at:], obj[FILE_HEADER.unpack_from(obj, 0)[3]:])

    def test_what_no_data_entry_points_at_past_the_first_resource_is_refused(self):
        name = "MAINICON".encode("utf-16-le")
        cases = [
            ("a name string after the resources", struct.pack("<H", 8) + name),
            ("a byte in the padding", b"\0\0\x01"),
            ("zeros as long as a resource's alignment", bytes(8)),
        ]
        for what, after in cases:
            with self.subTest(what):
                result, out = run(resource_object([MESSAGES] * 4 + [VERSION + b"."], after=after))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("no data entry points at", result.stderr)
                self.assertIsNone(out)
        result, _ = run(resource_object([MESSAGES] * 4 + [VERSION + b"."], after=bytes(7)))
        self.assertEqual(result.returncode, 0, "the zeros that align the next resource: " + result.stderr)


if __name__ == "__main__":
    unittest.main()
