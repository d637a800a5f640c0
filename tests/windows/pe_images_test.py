"""The Windows images stay hardened: read from their PE headers, without any tool but this file.

For every image given: address space layout randomisation (dynamic base, with the relocations
it needs; high entropy on 64 bits), data execution prevention (NX compatible), no import beyond
the system's own libraries (the compiler's runtime is linked in), and no symbols or debug
sections (the release images are stripped). The module exports exactly its four entry points.

Usage: pe_images_test.py IMAGE...   (HVC740.DLL and fci.exe of one build)
"""
import os
import struct
import sys
import unittest

IMAGES = [os.path.abspath(p) for p in sys.argv[1:]]

MACHINE_BITS = {0x14C: 32, 0x8664: 64}
RELOCS_STRIPPED = 0x0001
IMAGE_DLL = 0x2000
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
EXPORT, IMPORT, BASE_RELOCATION = 0, 1, 5
# Libraries every Windows system carries in its system folder.
SYSTEM_LIBRARIES = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll", "version.dll",
    "msvcrt.dll", "shell32.dll", "comdlg32.dll", "comctl32.dll", "ws2_32.dll", "shlwapi.dll", "rpcrt4.dll",
    "bcrypt.dll", "ntdll.dll",
}
MODULE_EXPORTS = ["DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"]


class PeImage:
    """The parts of a PE image these checks read. Raises ValueError on an image it cannot read."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path}: no DOS header")
        pe = self.u32(0x3C)
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        coff = pe + 4
        (self.machine, sections, _, self.symbol_table, self.symbols, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, coff)
        optional = coff + 20
        magic = self.u16(optional)
        if magic not in (0x10B, 0x20B):
            raise ValueError(f"{path}: unknown optional header 0x{magic:x}")
        self.pe32_plus = magic == 0x20B
        self.dll_characteristics = self.u16(optional + 70)
        directories = optional + (112 if self.pe32_plus else 96)
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            name, virtual_size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), address, max(virtual_size, raw_size),
                                  raw_offset))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for _, address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"address 0x{rva:x} lies in no section")

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def imports(self):
        rva, size = self.directory(IMPORT)
        names = []
        if rva == 0 or size == 0:
            return names
        entry = self.offset(rva)
        while True:
            first, _, _, name, thunk = struct.unpack_from("<IIIII", self.data, entry)
            if first == 0 and name == 0 and thunk == 0:
                return names
            names.append(self.text(name))
            entry += 20

    def exports(self):
        rva, size = self.directory(EXPORT)
        if rva == 0 or size == 0:
            return []
        directory = self.offset(rva)
        count, names = self.u32(directory + 24), self.u32(directory + 32)
        return sorted(self.text(self.u32(self.offset(names) + 4 * i)) for i in range(count))


class HardenedImages(unittest.TestCase):
    def test_every_image(self):
        self.assertTrue(IMAGES, "no image given")
        for path in IMAGES:
            with self.subTest(image=path):
                image = PeImage(path)
                bits = MACHINE_BITS.get(image.machine)
                self.assertIn(bits, (32, 64), f"machine 0x{image.machine:x}")
                self.assertEqual(image.pe32_plus, bits == 64)
                flags = image.dll_characteristics
                self.assertTrue(flags & DYNAMIC_BASE, "no dynamic base: loaded at a fixed address")
                self.assertFalse(image.characteristics & RELOCS_STRIPPED, "relocations stripped: cannot move")
                self.assertGreater(image.directory(BASE_RELOCATION)[1], 0, "no relocations to move it with")
                self.assertTrue(flags & NX_COMPAT, "not NX compatible: data pages may run as code")
                if bits == 64:
                    self.assertTrue(flags & HIGH_ENTROPY_VA, "64-bit without high-entropy addresses")
                foreign = [name for name in image.imports() if name.lower() not in SYSTEM_LIBRARIES]
                self.assertEqual(foreign, [], "imports beyond the system's libraries")
                self.assertEqual((image.symbol_table, image.symbols), (0, 0), "a symbol table left in the image")
                debug = [name for name, _, _, _ in image.sections if name.startswith((".debug", "/"))]
                self.assertEqual(debug, [], "debug sections left in the image")
                if image.characteristics & IMAGE_DLL:
                    self.assertEqual(image.exports(), MODULE_EXPORTS)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
