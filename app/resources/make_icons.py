#!/usr/bin/env python3
"""Writes the four 16 by 16 tool icons (open, paste, analyze, copy) as PNG files beside this script
(the resource file names them icons/<name>.png).

Only the standard library is used, so the pictures can be redrawn on any machine:
    python3 app/resources/make_icons.py
"""

import os
import struct
import zlib

# One character a pixel; '.' is transparent.
COLOURS = {
    ".": (0, 0, 0, 0),
    "k": (52, 73, 94, 255),     # outline
    "y": (246, 196, 78, 255),   # folder face
    "o": (214, 150, 40, 255),   # folder back
    "b": (150, 104, 62, 255),   # clipboard board
    "g": (160, 168, 178, 255),  # clip metal
    "w": (255, 255, 255, 255),  # paper
    "l": (120, 170, 220, 255),  # ruled lines
    "a": (70, 90, 110, 255),    # chart axes
    "r": (214, 69, 65, 255),    # red point
    "u": (40, 110, 200, 255),   # blue point
    "t": (120, 190, 120, 255),  # trend line
    "p": (58, 120, 196, 255),   # page outline
}

ICONS = {
    "open": [
        "................",
        "................",
        ".kkkkk..........",
        "kooooook........",
        "koooooookkkkkk..",
        "koooooooooooook.",
        "kookkkkkkkkkkkkk",
        "kokyyyyyyyyyyyyk",
        "kokyyyyyyyyyyyk.",
        "kkyyyyyyyyyyyyk.",
        "kkyyyyyyyyyyyk..",
        "kyyyyyyyyyyyyk..",
        "kyyyyyyyyyyyk...",
        "kkkkkkkkkkkkk...",
        "................",
        "................",
    ],
    "paste": [
        ".....kkkkkk.....",
        "..bbbkggggkbbb..",
        ".bbbbkkkkkkbbbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwllllllllwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwllllllllwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwllllllwwwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwllllllllwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbwwwwwwwwwwbb.",
        ".bbbbbbbbbbbbbb.",
        "..bbbbbbbbbbbb..",
    ],
    "analyze": [
        "................",
        ".a..............",
        ".a..........rr..",
        ".a.........trr..",
        ".a...uu...t.....",
        ".a...uu..t..rr..",
        ".a......t...rr..",
        ".a.....t........",
        ".a..rrt...uu....",
        ".a..rt....uu....",
        ".a..t...........",
        ".a.t..uu........",
        ".at...uu........",
        ".a..............",
        ".aaaaaaaaaaaaaa.",
        "................",
    ],
    "copy": [
        "pppppppp........",
        "pwwwwwwp........",
        "pwllllwp........",
        "pwwwwwwp........",
        "pwllpppppppp....",
        "pwwwpwwwwwwpp...",
        "pwllpwllllwwpp..",
        "pwwwpwwwwwwwwp..",
        "pwllpwllllllwp..",
        "pwwwpwwwwwwwwp..",
        "ppppplllllllwp..",
        "....pwwwwwwwwp..",
        "....pwllllllwp..",
        "....pwwwwwwwwp..",
        "....pppppppppp..",
        "................",
    ],
}


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b""
    for row in rows:
        raw += b"\x00" + b"".join(bytes(COLOURS[c]) for c in row)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, rows in ICONS.items():
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
