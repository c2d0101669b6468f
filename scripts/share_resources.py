#!/usr/bin/env python3
"""Stores each distinct resource once: one resource object of windres in, the
same object out with identical resources sharing their bytes.

GravaCaminho carries the events' message table under four languages, the
same bytes each time (launcher/mensagens.rc says why). The resource
directory of a PE file points each language at a data entry, and each data
entry at its bytes by their address; nothing asks two entries to point at
different bytes (docs/event-log.md cites the format's page). windres writes
one copy a language; here the copies after the first are dropped and their
entries pointed at the first.

The object is what windres -O coff writes: one .rsrc section, the directory
and the data entries first, the resources' bytes after them, and one
relocation a data entry (its OffsetToData, relative to the section). The
link passes a single .rsrc input through as it is (several would be merged
into one tree, a copy a language again), so a program's resources must all
come from this one object.

Usage: share_resources.py <windres object> <object out>
"""

import struct
import sys

FILE_HEADER = struct.Struct("<HHIIIHH")
SECTION_HEADER = struct.Struct("<8sIIIIIIHHI")
RELOCATION = struct.Struct("<IIH")
# The data entries' relocations: relative to the image (i386, then AMD64).
IMAGE_RELATIVE = {0x14C: 0x0007, 0x8664: 0x0003}
# Where windres puts each resource's bytes: on an 8-byte boundary.
DATA_ALIGNMENT = 8


def fail(message):
    sys.exit(f"share_resources.py: {message}")


def share(obj):
    machine, sections, stamp, symbols_at, symbol_count, optional, flags = FILE_HEADER.unpack_from(obj, 0)
    if sections != 1 or optional != 0:
        fail("not a resource object of one section")
    (name, virtual_size, address, raw_size, raw_at, relocations_at, lines_at, relocation_count, line_count,
     characteristics) = SECTION_HEADER.unpack_from(obj, FILE_HEADER.size)
    if name.rstrip(b"\0") != b".rsrc" or line_count:
        fail("not a .rsrc section")
    data = obj[raw_at:raw_at + raw_size]
    relocations = [RELOCATION.unpack_from(obj, relocations_at + i * RELOCATION.size)
                   for i in range(relocation_count)]
    if any(kind != IMAGE_RELATIVE.get(machine) for _, _, kind in relocations):
        fail("a relocation that is not a data entry's")
    # Each relocated field is a data entry: OffsetToData, Size.
    entries = [(at, *struct.unpack_from("<II", data, at)) for at, _, _ in relocations]
    if not entries:
        return obj
    first = min(offset for _, offset, _ in entries)
    if any(at + 16 > first for at, _, _ in entries):
        fail("a data entry after the resources' bytes")
    if any(offset + size > len(data) for _, offset, size in entries):
        fail("a resource past the section's end")

    out = bytearray(data[:first])
    placed = {}
    for at, offset, size in sorted(entries, key=lambda entry: entry[1]):
        blob = bytes(data[offset:offset + size])
        if blob not in placed:
            out += bytes(-len(out) % DATA_ALIGNMENT)
            placed[blob] = len(out)
            out += blob
        struct.pack_into("<I", out, at, placed[blob])
    out += bytes(-len(out) % 4)

    headers = FILE_HEADER.size + SECTION_HEADER.size
    relocation_bytes = b"".join(RELOCATION.pack(*relocation) for relocation in relocations)
    new_relocations_at = headers + len(out)
    new_symbols_at = new_relocations_at + len(relocation_bytes)
    result = bytearray(FILE_HEADER.pack(machine, 1, stamp, new_symbols_at, symbol_count, 0, flags))
    result += SECTION_HEADER.pack(name, virtual_size, address, len(out), headers, new_relocations_at, 0,
                                  relocation_count, 0, characteristics)
    # The symbols and the string table after them, as they were.
    return bytes(result + out + relocation_bytes + obj[symbols_at:])


def main():
    if len(sys.argv) != 3:
        fail("usage: share_resources.py <windres object> <object out>")
    with open(sys.argv[1], "rb") as source:
        obj = source.read()
    with open(sys.argv[2], "wb") as target:
        target.write(share(obj))


if __name__ == "__main__":
    main()
