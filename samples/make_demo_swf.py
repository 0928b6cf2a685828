#!/usr/bin/env python3
"""Writes samples/demo.swf: our own small movie made from the published SWF tag layouts,
48 frames at 24 fps on a dark 400 x 300 stage: a bar with a linear gradient turning
behind a pulsing circle with a radial gradient (eight curved edges), and a translucent
square gliding across both."""
import math
import struct
import sys


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def flush(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
            self.acc = self.n = 0
        return bytes(self.out)


def sbits_needed(*values):
    n = 1
    for v in values:
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = sbits_needed(xmin, xmax, ymin, ymax)
    b.put(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.put(v & ((1 << n) - 1), n)
    return b.flush()


def matrix_translate(tx, ty):
    b = Bits()
    b.put(0, 1)  # no scale
    b.put(0, 1)  # no rotate
    n = sbits_needed(tx, ty)
    b.put(n, 5)
    b.put(tx & ((1 << n) - 1), n)
    b.put(ty & ((1 << n) - 1), n)
    return b.flush()


def fixed16(v):
    return int(round(v * 65536))


def matrix(sx=1.0, sy=1.0, r0=0.0, r1=0.0, tx=0, ty=0):
    """MATRIX record: scale and rotate/skew in 16.16 fixed point, translation in twips."""
    b = Bits()
    if (sx, sy) != (1.0, 1.0):
        a, d = fixed16(sx), fixed16(sy)
        n = sbits_needed(a, d)
        b.put(1, 1)
        b.put(n, 5)
        b.put(a & ((1 << n) - 1), n)
        b.put(d & ((1 << n) - 1), n)
    else:
        b.put(0, 1)
    if (r0, r1) != (0.0, 0.0):
        p, q = fixed16(r0), fixed16(r1)
        n = sbits_needed(p, q)
        b.put(1, 1)
        b.put(n, 5)
        b.put(p & ((1 << n) - 1), n)
        b.put(q & ((1 << n) - 1), n)
    else:
        b.put(0, 1)
    n = sbits_needed(tx, ty)
    b.put(n, 5)
    b.put(tx & ((1 << n) - 1), n)
    b.put(ty & ((1 << n) - 1), n)
    return b.flush()


def rotation(angle, scale, tx, ty):
    c, s_ = math.cos(angle) * scale, math.sin(angle) * scale
    return matrix(c, c, s_, -s_, tx, ty)


def cxform_alpha(alpha_mult):
    """CXFORMWITHALPHA with multiply terms only (8.8 fixed point)."""
    b = Bits()
    b.put(0, 1)  # no add terms
    b.put(1, 1)  # multiply terms
    n = 10
    b.put(n, 4)
    for v in (256, 256, 256, int(alpha_mult * 256)):
        b.put(v, n)
    return b.flush()


def gradient(stops):
    """GRADIENT with RGBA records: pad spread, normal interpolation."""
    return bytes([len(stops)]) + b"".join(bytes([ratio]) + bytes(rgba) for ratio, rgba in stops)


class Edges:
    """Shape records for one fill style (FillStyle1 = 1), coordinates in twips."""

    def __init__(self, x, y):
        self.b = Bits()
        self.b.put(1, 4)  # NumFillBits
        self.b.put(0, 4)  # NumLineBits
        self.b.put(0, 1)
        self.b.put(0b00101, 5)  # StateFillStyle1 | StateMoveTo
        n = sbits_needed(x, y)
        self.b.put(n, 5)
        self.b.put(x & ((1 << n) - 1), n)
        self.b.put(y & ((1 << n) - 1), n)
        self.b.put(1, 1)  # FillStyle1 = 1
        self.x, self.y = x, y

    def line(self, x, y):
        dx, dy = x - self.x, y - self.y
        n = max(2, sbits_needed(dx, dy))
        self.b.put(1, 1)
        self.b.put(1, 1)
        self.b.put(n - 2, 4)
        self.b.put(1, 1)  # general line
        self.b.put(dx & ((1 << n) - 1), n)
        self.b.put(dy & ((1 << n) - 1), n)
        self.x, self.y = x, y

    def curve(self, cx, cy, x, y):
        d = (cx - self.x, cy - self.y, x - cx, y - cy)
        n = max(2, sbits_needed(*d))
        self.b.put(1, 1)
        self.b.put(0, 1)
        self.b.put(n - 2, 4)
        for v in d:
            self.b.put(v & ((1 << n) - 1), n)
        self.x, self.y = x, y

    def end(self):
        self.b.put(0, 1)
        self.b.put(0, 5)
        return self.b.flush()


def shape3(char_id, bounds, fill_style, edges):
    """DefineShape3 with one fill style and no line styles."""
    body = struct.pack("<H", char_id) + rect(*bounds) + bytes([1]) + fill_style + bytes([0])
    return tag(32, body + edges.end())


def gradient_circle(char_id, radius_px):
    r = radius_px * 20
    scale = r / 16384
    fill = bytes([0x12]) + matrix(scale, scale) + gradient(
        [(0, (0xFF, 0xF4, 0xC8, 0xFF)), (150, (0x3C, 0xB4, 0xC8, 0xFF)), (255, (0x1E, 0x50, 0x8C, 0xFF))])
    e = Edges(r, 0)
    k = r / math.cos(math.pi / 8)
    for i in range(8):
        mid, end = (i + 0.5) * math.pi / 4, (i + 1) * math.pi / 4
        e.curve(round(k * math.cos(mid)), round(k * math.sin(mid)),
                round(r * math.cos(end)), round(r * math.sin(end)))
    return shape3(char_id, (-r, r, -r, r), fill, e)


def gradient_bar(char_id, w_px, h_px):
    w, h = w_px * 10, h_px * 10  # half sizes in twips
    scale = w / 16384
    fill = bytes([0x10]) + matrix(scale, scale) + gradient(
        [(0, (0xE0, 0x40, 0x60, 0xFF)), (128, (0xF0, 0xD0, 0x40, 0xFF)), (255, (0x40, 0xC0, 0x70, 0xFF))])
    e = Edges(-w, -h)
    for x, y in ((w, -h), (w, h), (-w, h), (-w, -h)):
        e.line(x, y)
    return shape3(char_id, (-w, w, -h, h), fill, e)


def place(depth, char_id, matrix_bytes, cxform=None):
    """PlaceObject2: a new character at the depth (char_id) or a move of what is there."""
    flags = 0x04 | (0x02 if char_id else 0x01) | (0x08 if cxform else 0)
    body = bytes([flags]) + struct.pack("<H", depth)
    if char_id:
        body += struct.pack("<H", char_id)
    body += matrix_bytes + (cxform or b"")
    return tag(26, body)


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def square_shape(char_id, size, rgb):
    body = struct.pack("<H", char_id) + rect(0, size, 0, size)
    body += bytes([1, 0x00]) + bytes(rgb)  # one solid fill style
    body += bytes([0])  # no line styles
    b = Bits()
    b.put(1, 4)  # NumFillBits
    b.put(0, 4)  # NumLineBits
    # Style change: move to (0,0), fill style 1.
    b.put(0, 1)
    b.put(0b00011, 5)  # StateFillStyle0 | StateMoveTo
    n = sbits_needed(0)
    b.put(n, 5)
    b.put(0, n)
    b.put(0, n)
    b.put(1, 1)  # FillStyle0 = 1
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        b.put(1, 1)  # edge
        b.put(1, 1)  # straight
        n = sbits_needed(dx, dy) 
        b.put(n - 2, 4)
        if dx and dy:
            b.put(1, 1)
            b.put(dx & ((1 << n) - 1), n)
            b.put(dy & ((1 << n) - 1), n)
        else:
            b.put(0, 1)
            b.put(1 if dx == 0 else 0, 1)  # vertical line flag
            v = dy if dx == 0 else dx
            b.put(v & ((1 << n) - 1), n)
    b.put(0, 1)
    b.put(0, 5)  # end of shape
    return tag(2, body + b.flush())


def main(path):
    width, height, frames = 400, 300, 48
    tags = bytearray()
    tags += tag(9, bytes([0x1A, 0x24, 0x3A]))  # SetBackgroundColor: dark blue
    tags += square_shape(1, 80 * 20, (0xF2, 0xA3, 0x1B))
    tags += gradient_circle(2, 70)
    tags += gradient_bar(3, 300, 28)
    cx, cy = width * 10, height * 10  # the stage centre in twips
    for f in range(frames):
        t = f / frames
        first = f == 0
        tags += place(1, 3 if first else 0, rotation(math.pi * t, 1.0, cx, cy))
        pulse = 1.0 + 0.15 * math.sin(2 * math.pi * t)
        tags += place(2, 2 if first else 0, matrix(pulse, pulse, tx=cx, ty=cy))
        x = int((width - 80) * 20 * f / (frames - 1))
        y = (height - 80) * 20 // 2
        tags += place(3, 1 if first else 0, matrix(tx=x, ty=y), cxform_alpha(0.75) if first else None)
        tags += tag(1, b"")
    tags += tag(0, b"")
    header_rest = rect(0, width * 20, 0, height * 20) + struct.pack("<HH", 24 << 8, frames)
    total = 8 + len(header_rest) + len(tags)
    data = b"FWS" + bytes([8]) + struct.pack("<I", total) + header_rest + bytes(tags)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.swf")
