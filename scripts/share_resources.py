#!/usr/bin/env python3
"""Stores each distinct resource once: one resource object of windres in, the
same object out with identical resources sharing their bytes.

Mensagens.dll carries the events' message table under four languages, the
same bytes each time (launcher/mensagens.rc says why). The resource
directory of a PE file points each language at a data entry, and each data
entry at its bytes by their address; nothing asks two entries to point at
different bytes (docs/event-log.md cites the format's page). windres writes
one copy a language; here the copies after the first are dropped and their
entries pointed at the first.

The object is what windres -O coff writes: one .rsrc section, the directory
and the data entries first, the resources' bytes after them, and one
relocation a data entry (its OffsetToData, relative to the section). Past
the first resource's bytes only the resources are carried over, so anything
else there but the zeros that align them is refused. The section's symbol
may carry a record of the section's length (the COFF auxiliary record of a
section definition), which is given the new length. The link passes a
single .rsrc input through as it is (several would be merged into one tree,
a copy a language again), so a program's resources must all come from this
one object.

Usage: share_resources.py <windres object> <object out>
"""

import struct
import sys

FILE_HEADER = struct.Struct("<HHIIIHH")
SECTION_HEADER = struct.Struct("<8sIIIIIIHHI")
SECTION_NAME = b".rsrc\0\0\0"
SYMBOL = struct.Struct("<8sIhHBB")
# The auxiliary record of a section definition: Length, then what stays.
SECTION_LENGTH = struct.Struct("<I")
STORAGE_CLASS_STATIC = 3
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
    if name != SECTION_NAME or line_count:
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
    check_nothing_else_after(data, first, entries)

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
    # The symbols and the string table after them, as they were but for the
    # section's length.
    symbols = bytearray(obj[symbols_at:])
    set_section_length(symbols, symbol_count, len(out))
    return bytes(result + out + relocation_bytes + symbols)


# Past the first resource's bytes only the resources are carried over: a gap
# between them is the zeros that align the next one, or is refused.
def check_nothing_else_after(data, first, entries):
    at = first
    for _, offset, size in sorted(entries, key=lambda entry: entry[1]) + [(None, len(data), 0)]:
        gap = data[at:offset] if offset > at else b""
        if len(gap) >= DATA_ALIGNMENT or any(gap):
            fail(f"{len(gap)} bytes at {at:#x} of .rsrc, past the first resource's, that no data entry points at "
                 "(a name string?): they would be dropped")
        at = max(at, offset + size)


# The section symbol (its name, storage class static, section 1) with its
# auxiliary record: a record's Length is the section's size.
def set_section_length(symbols, count, length):
    if len(symbols) < count * SYMBOL.size:
        fail("the symbol table ends early")
    index = 0
    while index < count:
        name, _, section, _, storage, auxiliaries = SYMBOL.unpack_from(symbols, index * SYMBOL.size)
        if index + auxiliaries >= count:
            fail("a symbol's auxiliary records run past the symbol table")
        if name == SECTION_NAME and section == 1 and storage == STORAGE_CLASS_STATIC and auxiliaries:
            SECTION_LENGTH.pack_into(symbols, (index + 1) * SYMBOL.size, length)
        index += 1 + auxiliaries


def main():
    if len(sys.argv) != 3:
        fail("usage: share_resources.py <windres object> <object out>")
    with open(sys.argv[1], "rb") as source:
        obj = source.read()
    with open(sys.argv[2], "wb") as target:
        target.write(share(obj))


if __name__ == "__main__":
    main()
