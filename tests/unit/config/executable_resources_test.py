#!/usr/bin/env python3
"""The resources of a linked Windows executable, read back from its resource
directory with pefile: exactly the icon images, the icon group, the version
record and the manifest, each under English (United States), with code page 0
and empty directory headers. (tests/unit/tools/resources_test.cpp checks the
same script compiled to a .res file, field by field.)

    executable_resources_test.py PROGRAM.exe ICONS_DIR PRODUCT_NAME AUTHORS VERSION
"""

import os
import struct
import sys
import unittest

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ENGLISH_US = 0x0409
SIZES = [16, 24, 32, 48, 64, 256]

PROGRAM, ICONS, PRODUCT_NAME, AUTHORS, VERSION = sys.argv[1:6]


def ico_images():
    """The images of icons/icon.ico, in the file's order."""
    with open(os.path.join(ICONS, "icon.ico"), "rb") as f:
        ico = f.read()
    count = struct.unpack_from("<H", ico, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


class ResourceDirectory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)
        cls.root = cls.pe.DIRECTORY_ENTRY_RESOURCE

    def walk(self):
        """(type, name, language entry) for every resource, checking the
        directory tables on the way."""
        tables = [("root", self.root)]
        for type_entry in self.root.entries:
            tables.append((f"type {type_entry.id}", type_entry.directory))
            for name_entry in type_entry.directory.entries:
                tables.append((f"type {type_entry.id} name {name_entry.id}", name_entry.directory))
                for language in name_entry.directory.entries:
                    yield type_entry, name_entry, language
        for name, table in tables:
            with self.subTest(table=name):
                header = table.struct
                self.assertEqual(header.Characteristics, 0)
                self.assertEqual(header.TimeDateStamp, 0)
                self.assertEqual((header.MajorVersion, header.MinorVersion), (0, 0))
                self.assertEqual(header.NumberOfNamedEntries, 0, "numeric identifiers only")

    def data(self, type_id, name_id):
        for type_entry in self.root.entries:
            if type_entry.id != type_id:
                continue
            for name_entry in type_entry.directory.entries:
                if name_entry.id == name_id:
                    entry = name_entry.directory.entries[0].data.struct
                    return self.pe.get_data(entry.OffsetToData, entry.Size)
        self.fail(f"no resource {type_id}/{name_id}")

    def test_exactly_four_types_one_language_code_page_zero(self):
        found = {}
        for type_entry, name_entry, language in self.walk():
            with self.subTest(type=type_entry.id, name=name_entry.id):
                self.assertIsNone(type_entry.name)
                self.assertIsNone(name_entry.name)
                self.assertEqual(language.id, ENGLISH_US)
                self.assertEqual(len(name_entry.directory.entries), 1, "one language")
                self.assertEqual(language.data.struct.CodePage, 0)
                found.setdefault(type_entry.id, []).append((name_entry.id, language.data.struct.Size))
        images = ico_images()
        self.assertEqual(found, {
            RT_ICON: [(i + 1, len(image)) for i, image in enumerate(images)],
            RT_GROUP_ICON: [(32512, 90)],
            # VS_VERSIONINFO with five strings and one translation.
            RT_VERSION: [(1, 464)],
            RT_MANIFEST: [(1, 334)],
        })

    def test_icon_images_and_their_group(self):
        images = ico_images()
        self.assertEqual(len(images), 6)
        group = self.data(RT_GROUP_ICON, 32512)
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 1, 6))
        for i, size in enumerate(SIZES):
            with self.subTest(size=size):
                image = self.data(RT_ICON, i + 1)
                self.assertEqual(image, images[i])
                self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack_from(">II", image, 16), (size, size))
                row = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
                dimension = 0 if size == 256 else size
                self.assertEqual(row, (dimension, dimension, 0, 0, 1, 32, len(image), i + 1))

    def test_version_record(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch = (int(part) for part in VERSION.split("."))
        high, low = major << 16 | minor, patch << 16
        self.assertEqual(
            (fixed.Signature, fixed.StrucVersion, fixed.FileVersionMS, fixed.FileVersionLS,
             fixed.ProductVersionMS, fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags,
             fixed.FileOS, fixed.FileType, fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS),
            (0xFEEF04BD, 0x00010000, high, low, high, low, 0x3F, 0, 0x00040004, 1, 0, 0, 0))
        info = {entry.Key: entry for entry in self.pe.FileInfo[0]}
        self.assertEqual(sorted(info), [b"StringFileInfo", b"VarFileInfo"])
        tables = info[b"StringFileInfo"].StringTable
        self.assertEqual([table.LangID for table in tables], [b"000004b0"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"CompanyName", AUTHORS.encode()),
            (b"FileDescription", PRODUCT_NAME.encode()),
            (b"FileVersion", VERSION.encode()),
            (b"ProductName", PRODUCT_NAME.encode()),
            (b"ProductVersion", VERSION.encode()),
        ])
        # Language 0, code page 1200: the pair that names the string table.
        self.assertEqual([var.entry for var in info[b"VarFileInfo"].Var], [{b"Translation": "0x0000 0x04b0"}])

    def test_manifest_is_the_file(self):
        with open(os.path.join(ICONS, "varnel.manifest"), "rb") as f:
            self.assertEqual(self.data(RT_MANIFEST, 1), f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
