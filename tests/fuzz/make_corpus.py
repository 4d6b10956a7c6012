#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: one small input per search and per kind
of field text, in the layout tests/fuzz/fuzz_input.h describes."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ["disp16", "disp32", "call", "up16", "up32", "down16", "down32"]


def seed(kind, address, depth=b"40", reach=b"18", image=b"", no_file=False, then=None):
    head = KINDS.index(kind) | (0x08 if no_file else 0) | (0x10 if then else 0)
    second = KINDS.index(then) if then else 0
    return (bytes([head, second, len(address), len(depth), len(reach)]) + address + depth +
            reach + image)


def image_with(size, patches, fill=0xEE):
    data = bytearray([fill] * size)
    for at, chunk in patches:
        data[at:at + len(chunk)] = chunk
    return bytes(data)


def seeds():
    out = {}
    # A few matches for every search, near a target of 0x40 in a 0x80-byte image.
    table = image_with(0x80, [
        (0x20, struct.pack(">H", 0x20)),           # 16-bit distance to 0x40
        (0x30, struct.pack(">I", 0x10)),           # 32-bit distance to 0x40
        (0x10, b"\x61\x00\x00\x2E"),               # BSR.W to 0x40
        (0x40, struct.pack(">H", 0x08)),           # downward entry, base 0x38
        (0x44, struct.pack(">I", 0x0C)),           # downward 32-bit entry, base 0x34
    ])
    for kind in KINDS:
        out[f"{kind}-table"] = seed(kind, b"40", image=table)
        out[f"{kind}-odd-target"] = seed(kind, b"41", image=table)
        out[f"{kind}-target-at-size"] = seed(kind, b"80", image=table)
    # Edges of the image: matches in its last bytes, targets at its size.
    tail = image_with(0x41, [(0x3D, b"\x61\x00\x00\x02"), (0x3F, b"\x00\x02")])
    out["disp16-last-bytes"] = seed("disp16", b"41", image=tail)
    out["call-last-bytes"] = seed("call", b"41", image=tail)
    out["up32-last-bytes"] = seed("up32", b"3F", depth=b"2", image=tail)
    out["down32-last-bytes"] = seed("down32", b"3D", depth=b"4", reach=b"8", image=tail)
    # Field texts the key filters would not let through.
    out["address-empty"] = seed("disp16", b"", image=table)
    out["address-blanks"] = seed("disp32", b"  ", image=table)
    out["address-nine-digits"] = seed("call", b"100000000", image=table)
    out["address-leading-zeros"] = seed("call", b"000000040", image=table)
    out["address-0x"] = seed("disp16", b"0x40", image=table)
    out["address-minus"] = seed("disp16", b"-40", image=table)
    out["address-fullwidth"] = seed("disp16", "４０".encode(), image=table)
    out["address-negative-pattern"] = seed("disp16", b"FFFFFFFF", image=table)
    out["depth-empty"] = seed("up16", b"40", depth=b"", image=table)
    out["depth-zero"] = seed("down16", b"40", depth=b"0", image=table)
    out["depth-minus"] = seed("up32", b"40", depth=b"-5", image=table)
    out["depth-too-big"] = seed("up16", b"40", depth=b"2147483648", image=table)
    out["depth-hex"] = seed("down16", b"40", depth=b"0x10", image=table)
    out["depth-arabic-indic"] = seed("up16", b"40", depth="٤٠".encode(), image=table)
    out["reach-empty"] = seed("down32", b"40", reach=b"", image=table)
    out["reach-negative"] = seed("down32", b"40", reach=b"80000000", image=table)
    out["reach-past-target"] = seed("down32", b"8", reach=b"FFFF", image=table)
    out["reach-blanks"] = seed("down32", b"40", reach=b" 1", image=table)
    # Full-size images, so the fuzzer also mutates inputs of the largest size.
    big = bytearray(image_with(4096, [], fill=0x00))
    for at in range(0, 0x800, 0x40):
        big[at:at + 4] = b"\x61\x00" + struct.pack(">H", 0x800 - at - 2)
        big[at + 0x20:at + 0x22] = struct.pack(">H", 0x800 - at - 0x20)
        big[0x800 + at:0x800 + at + 4] = struct.pack(">I", at + 2)
    out["call-4k"] = seed("call", b"800", image=bytes(big))
    out["up16-4k"] = seed("up16", b"800", depth=b"2147483647", image=bytes(big))
    out["down32-4k"] = seed("down32", b"7FE", depth=b"400", reach=b"7FFFFFFF", image=bytes(big))
    # No file, an empty image, and two runs sharing one window.
    out["no-file"] = seed("up16", b"40", no_file=True)
    out["empty-image"] = seed("down32", b"0")
    out["two-runs-clamped-depth"] = seed("up16", b"4", depth=b"40", image=table, then="down32")
    out["two-runs-after-error"] = seed("down16", b"40", depth=b"x", image=table, then="up32")
    return out


def main():
    folder = os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
