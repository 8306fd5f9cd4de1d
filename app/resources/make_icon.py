#!/usr/bin/env python3
"""Makes the program's icon from the brand mark of the page.

    make_icon.py <page.html> <out.ico>

The mark is the vector drawing in the page's sidebar (<div class="brand"><svg ...>): its
paths, filled in the page's text colour, each with its own opacity. The icon shows it on
a rounded square of the page's background colour, at 16, 20, 24, 32, 48, 64 and 256
pixels: 32-bit bitmaps below 256, a PNG at 256, as Windows expects them. The output
depends only on the page, so every build makes the same bytes.
"""

import math
import re
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 48, 64, 256)
BACKGROUND = (0x0B, 0x0B, 0x0C)  # the page's background
INK = (0xF6, 0xF6, 0xF7)  # the page's text colour, which the mark is filled with
CORNER = 3 / 16  # corner radius of the square, as a share of its side
MARK_WIDTH = 3 / 4  # width of the mark's drawn part, as a share of the side
ROWS_PER_PIXEL = 16  # vertical samples per pixel; coverage along a row is exact


def brand_paths(page):
    """The paths of the brand mark: (polygon, opacity) in the order they are painted."""
    mark = re.search(r'<div class="brand">\s*<svg\b[^>]*>(.*?)</svg>', page, re.S)
    if not mark:
        sys.exit("make_icon: no brand mark in the page")
    paths = []
    for element in re.finditer(r"<path\b([^>]*)/?>", mark.group(1)):
        attributes = dict(re.findall(r'([\w-]+)="([^"]*)"', element.group(1)))
        paths.append((polygons(attributes["d"]), float(attributes.get("opacity", "1"))))
    if not paths:
        sys.exit("make_icon: the brand mark has no paths")
    return paths


def polygons(data):
    """The closed polygons of a path made of straight lines (M, L, H, V, Z)."""
    tokens = re.findall(r"[A-Za-z]|-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", data)
    shapes, shape = [], []
    x = y = 0.0
    command = None
    i = 0
    while i < len(tokens):
        if tokens[i].isalpha():
            command = tokens[i]
            i += 1
            if command in "Zz":
                if shape:
                    shapes.append(shape)
                    x, y = shape[0]
                shape = []
                continue
        if command is None or command not in "MmLlHhVv":
            sys.exit(f"make_icon: the brand mark uses the path command {command!r}, which this script does not draw")
        relative = command.islower()
        start = (x, y)
        if command in "Hh":
            x = float(tokens[i]) + (x if relative else 0)
            i += 1
        elif command in "Vv":
            y = float(tokens[i]) + (y if relative else 0)
            i += 1
        else:
            dx, dy = float(tokens[i]), float(tokens[i + 1])
            i += 2
            x, y = (x + dx, y + dy) if relative else (dx, dy)
        if command in "Mm":
            if shape:
                shapes.append(shape)
            shape = []
            command = "l" if relative else "L"  # further pairs are lines
        elif not shape:
            shape.append(start)  # a line straight after Z starts where that subpath did
        shape.append((x, y))
    if shape:
        shapes.append(shape)
    return shapes


def rounded_square(side, radius, steps=16):
    """The rounded square as a polygon, its corners as arcs of `steps` segments."""
    points = []
    corners = ((side - radius, radius, -90), (side - radius, side - radius, 0),
               (radius, side - radius, 90), (radius, radius, 180))
    for cx, cy, start in corners:
        for step in range(steps + 1):
            angle = math.radians(start + 90 * step / steps)
            points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return [points]


def coverage(shapes, size):
    """The share of each pixel that the shapes cover (non-zero winding), row by row."""
    edges = []
    for shape in shapes:
        for (x0, y0), (x1, y1) in zip(shape, shape[1:] + shape[:1]):
            if y0 != y1:
                edges.append((x0, y0, x1, y1, 1 if y1 > y0 else -1))
    cover = [[0.0] * size for _ in range(size)]
    for row in range(size * ROWS_PER_PIXEL):
        y = (row + 0.5) / ROWS_PER_PIXEL
        crossings = sorted((x0 + (y - y0) * (x1 - x0) / (y1 - y0), direction)
                           for x0, y0, x1, y1, direction in edges if min(y0, y1) <= y < max(y0, y1))
        line = cover[row // ROWS_PER_PIXEL]
        winding = 0
        for (left, direction), (right, _) in zip(crossings, crossings[1:] + [(None, 0)]):
            winding += direction
            if winding and right is not None:
                add_span(line, max(left, 0.0), min(right, float(size)), 1 / ROWS_PER_PIXEL)
    return cover


def add_span(line, left, right, weight):
    """Adds the span [left, right) of one sample row to the pixels it crosses."""
    if right <= left:
        return
    first, last = int(left), min(int(right), len(line) - 1)
    for column in range(first, last + 1):
        covered = min(right, column + 1) - max(left, column)
        if covered > 0:
            line[column] += covered * weight


def draw(paths, size):
    """The icon at `size` pixels: rows of (red, green, blue, alpha), top row first."""
    # The drawn part of the mark, centred on the square.
    points = [point for shapes, _ in paths for shape in shapes for point in shape]
    left, top = min(p[0] for p in points), min(p[1] for p in points)
    right, bottom = max(p[0] for p in points), max(p[1] for p in points)
    scale = size * MARK_WIDTH / (right - left)
    dx = (size - (right - left) * scale) / 2 - left * scale
    dy = (size - (bottom - top) * scale) / 2 - top * scale

    layers = [(coverage(rounded_square(size, size * CORNER), size), BACKGROUND, 1.0)]
    for shapes, opacity in paths:
        placed = [[(x * scale + dx, y * scale + dy) for x, y in shape] for shape in shapes]
        layers.append((coverage(placed, size), INK, opacity))

    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            # Painted in order, in premultiplied colour, then divided out again.
            red = green = blue = alpha = 0.0
            for cover, colour, opacity in layers:
                a = min(cover[y][x], 1.0) * opacity
                red, green, blue = (c * a + v * (1 - a) for c, v in zip(colour, (red, green, blue)))
                alpha = a + alpha * (1 - a)
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(min(c / alpha, 255)) for c in (red, green, blue)) + (round(alpha * 255),))
        pixels.append(row)
    return pixels


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap(pixels):
    """A 32-bit icon bitmap: the header counts the colour rows and the mask rows."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4  # the alpha channel decides; the mask is all zero
    return header + colour + b"\0" * (mask_row * size)


def icon(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        edge = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as page:
        paths = brand_paths(page.read())
    images = [(size, (png if size == 256 else bitmap)(draw(paths, size))) for size in SIZES]
    with open(sys.argv[2], "wb") as out:
        out.write(icon(images))


if __name__ == "__main__":
    main()
