#!/usr/bin/env python3
"""Writes the icon files of the Windows default-icon fixtures, each a one-image
ICO file of 32 by 32 pixels that a resource script files as icon group 32512:

    make_fixture_icons.py OUTPUT_FOLDER

  monochrome.ico  a 1-bit image: the system gives it a mask bitmap and no
                  colour bitmap
  broken.ico      a PNG image cut off inside its header: the system cannot load it
  no_alpha.ico    a 32-bit bitmap image whose alpha is 0 everywhere, its mask
                  clear in the top half and set in the bottom half; each row's
                  red is 30 plus its distance from the bottom row, green 20,
                  blue 10
"""

import os
import struct
import sys

SIZE = 32


def ico(bit_count, image):
    """ICONDIR, one ICONDIRENTRY, the image."""
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, bit_count, len(image), 6 + 16)
    return header + entry + image


def bitmap_image(bit_count, palette, colour_rows, mask_rows):
    """BITMAPINFOHEADER (its height counts colour and mask together), the
    palette, the colour rows and the mask rows, both bottom-up."""
    colour = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bit_count, 0, len(colour) + len(mask), 0, 0,
                         len(palette) // 4, 0)
    return header + palette + colour + mask


def mask_rows():
    # Rows 0-15 from the bottom set (transparent), rows 16-31 clear (opaque);
    # one bit a pixel, 4 bytes a row.
    return [(b"\xff" if row < SIZE // 2 else b"\x00") * 4 for row in range(SIZE)]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "monochrome.ico": ico(1, bitmap_image(1, b"\x00\x00\x00\x00\xff\xff\xff\x00",
                                              [b"\xaa" * 4] * SIZE, mask_rows())),
        # The signature and the start of IHDR, then nothing.
        "broken.ico": ico(32, b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00"),
        "no_alpha.ico": ico(32, bitmap_image(32, b"", [bytes([10, 20, 30 + row, 0]) * SIZE for row in range(SIZE)],
                                             mask_rows())),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
