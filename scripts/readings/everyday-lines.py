#!/usr/bin/env python3
"""Prints the everyday lines of the front ends' test source as lines for FrontEndReadings.

    everyday-lines.py EverydayNumberTextTests.cpp

Each row of the test's table, `{Tongue::<language>, "<text>", {...}}`, gives one line
"<language><TAB><text>", the text's C++ escapes decoded and then escaped as FrontEndReadings
reads it. A row whose text does not decode stops it with the row's line number.
"""

import re
import sys

ROW = re.compile(r'^\s*\{Tongue::(\w+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+),')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPE = re.compile(r"\\(?:u([0-9A-Fa-f]{4})|U([0-9A-Fa-f]{8})|x([0-9A-Fa-f]+)|([0-7]{1,3})|(.))")
SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?",
          "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def decoded(literal):
    """The bytes of a UTF-8 string literal's body: \\u and \\U escapes are characters, \\x and
    octal escapes bytes."""
    out = bytearray()
    position = 0
    for match in ESCAPE.finditer(literal):
        out += literal[position:match.start()].encode()
        position = match.end()
        short, long, hexadecimal, octal, simple = match.groups()
        if short or long:
            out += chr(int(short or long, 16)).encode()
        elif hexadecimal:
            out.append(int(hexadecimal, 16) & 0xFF)
        elif octal:
            out.append(int(octal, 8) & 0xFF)
        elif simple in SIMPLE:
            out += SIMPLE[simple].encode()
        else:
            raise ValueError(f"unknown escape \\{simple}")
    out += literal[position:].encode()
    return bytes(out)


def escaped(text):
    return (text.replace(b"\\", b"\\\\").replace(b"\t", b"\\t").replace(b"\n", b"\\n")
            .replace(b"\r", b"\\r"))


def main(arguments):
    if len(arguments) != 1:
        sys.exit(__doc__)
    with open(arguments[0], encoding="utf-8") as source:
        rows = source.read().split("\n")
    out = sys.stdout.buffer
    for number, row in enumerate(rows, 1):
        match = ROW.match(row)
        if not match:
            continue
        try:
            text = b"".join(decoded(body) for body in LITERAL.findall(match.group(2)))
        except ValueError as error:
            sys.exit(f"{arguments[0]}:{number}: {error}")
        out.write(match.group(1).encode() + b"\t" + escaped(text) + b"\n")


if __name__ == "__main__":
    main(sys.argv[1:])
