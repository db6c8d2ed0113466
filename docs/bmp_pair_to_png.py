#!/usr/bin/env python3
"""Puts two 32-bit BMP files side by side, 12 grey pixels apart, as one PNG.

Usage: bmp_pair_to_png.py LEFT.bmp RIGHT.bmp OUT.png   (standard library only)
"""
import struct
import sys
import zlib

GAP = 12
GAP_RGB = b"\xc0\xc0\xc0"


def read_bmp(path):
    """Rows of RGB bytes, top row first, of an uncompressed 32-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        sys.exit(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 32 or compression != 0:
        sys.exit(f"{path}: only uncompressed 32-bit BMP files are read")
    rows = []
    for r in range(abs(height)):
        start = offset + r * width * 4
        bgra = data[start:start + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgra[2::4], bgra[1::4], bgra[0::4]
        rows.append(bytes(rgb))
    if height > 0:  # bottom-up
        rows.reverse()
    return width, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    left_width, left = read_bmp(sys.argv[1])
    right_width, right = read_bmp(sys.argv[2])
    if len(left) != len(right):
        sys.exit("the two images differ in height")
    rows = [l + GAP_RGB * GAP + r for l, r in zip(left, right)]
    write_png(sys.argv[3], left_width + GAP + right_width, rows)


main()
