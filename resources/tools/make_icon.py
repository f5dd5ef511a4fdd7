#!/usr/bin/env python3
"""Draws the saver's icon, a pale face looking out of a dark monitor, and
writes it as a 32 x 32, 16-colour .ico (4-bit DIB with an AND mask).

Run once by hand; fretmoor.ico is committed, so the build needs no Python:
    python3 resources/tools/make_icon.py resources/fretmoor.ico
The desktop's icons are made from it, at its size and doubled pixel for pixel:
    convert resources/fretmoor.ico -strip resources/icons/fretmoor-32.png
    convert resources/icons/fretmoor-32.png -filter point -resize 200% \
        -strip resources/icons/fretmoor-64.png
"""
import struct
import sys

# The classic 16-colour palette, as (r, g, b).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, TEAL, LTGRAY, DKGRAY, LIME, CYAN, WHITE = 0, 4, 6, 7, 8, 10, 14, 15
CLEAR = None  # transparent: AND bit set, colour 0

W = H = 32
px = [[CLEAR] * W for _ in range(H)]


def rect(x0, y0, x1, y1, c):  # inclusive
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c


def box(x0, y0, x1, y1, fill, outline=BLACK):
    rect(x0, y0, x1, y1, outline)
    rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


# Monitor case with a raised bevel.
box(1, 1, 30, 23, LTGRAY)
rect(2, 2, 29, 2, WHITE)
rect(2, 2, 2, 22, WHITE)
rect(2, 22, 29, 22, DKGRAY)
rect(29, 3, 29, 22, DKGRAY)
# The dark glass, sunk into the case.
rect(4, 4, 27, 19, DKGRAY)
rect(5, 5, 27, 19, WHITE)
rect(5, 5, 26, 18, BLACK)
# A faint scan line or two, so the glass reads as a screen.
for x in range(6, 26, 3):
    px[6][x] = NAVY
    px[17][x] = NAVY
# The face: a round head fading into a ragged hem.
cx, cy = 15.5, 11.0
for y in range(6, 18):
    for x in range(9, 23):
        dx, dy = (x - cx) / 5.6, (y - cy) / 5.0
        inside = dx * dx + dy * dy <= 1.0 if y <= 11 else 9 <= x <= 22 and abs(x - cx) <= 5.9
        if y == 17 and (x // 2) % 2 == 1:
            inside = False
        if inside:
            edge = dx * dx + dy * dy > 0.62 if y <= 11 else x in (10, 21)
            px[y][x] = CYAN if edge else WHITE
# Hollow eyes and an open mouth.
for x, y in ((13, 9), (13, 10), (13, 11), (14, 9), (14, 10), (14, 11),
             (17, 9), (17, 10), (17, 11), (18, 9), (18, 10), (18, 11),
             (15, 13), (16, 13), (15, 14), (16, 14), (15, 15), (16, 15)):
    px[y][x] = BLACK
px[10][13] = NAVY
px[10][18] = NAVY
# Power light.
px[20][26] = LIME
px[20][25] = TEAL
# Neck and foot.
box(12, 23, 19, 26, DKGRAY)
box(6, 26, 25, 29, LTGRAY)
rect(7, 27, 24, 27, WHITE)


def ico_bytes():
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(H)):  # DIB rows run bottom-up
        row = px[y]
        for x in range(0, W, 2):
            hi = row[x] or 0
            lo = row[x + 1] or 0
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(W):
            bits = (bits << 1) | (1 if row[x] is CLEAR else 0)
        mask += struct.pack('>I', bits)
    header = struct.pack('<IiiHHIIiiII', 40, W, H * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    image = header + pal + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', W, H, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(ico_bytes())
