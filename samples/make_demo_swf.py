#!/usr/bin/env python3
"""Writes samples/demo.swf: our own small movie (a coloured square gliding over a dark
stage, 48 frames at 24 fps) made from the published SWF tag layouts."""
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
    for f in range(frames):
        x = int((width - 80) * 20 * f / (frames - 1))
        y = (height - 80) * 20 // 2
        flags = 0x06 if f == 0 else 0x05  # HasMatrix | HasCharacter, then HasMatrix | Move
        body = bytes([flags]) + struct.pack("<H", 1)
        if f == 0:
            body += struct.pack("<H", 1)
        body += matrix_translate(x, y)
        tags += tag(26, body)
        tags += tag(1, b"")
    tags += tag(0, b"")
    header_rest = rect(0, width * 20, 0, height * 20) + struct.pack("<HH", 24 << 8, frames)
    total = 8 + len(header_rest) + len(tags)
    data = b"FWS" + bytes([8]) + struct.pack("<I", total) + header_rest + bytes(tags)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.swf")
