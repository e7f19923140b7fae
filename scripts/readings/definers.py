#!/usr/bin/env python3
"""Names the sources that define what a link found undefined.

    definers.py ROOT < linker-output

Reads the linker's "undefined reference to `NAME'" lines and prints, one a line, the path under
ROOT/Sources of each source of the engine or the platform that defines one of those names: a function, constructor or static
member `Scope::name` is defined where a line starts with a definition of `Scope::name(` (or
`name(` inside `namespace ...Scope`), a variable where such a line sets it, and a class's
virtual table and type information beside its members. Sources are laid out so that a
definition starts at the start of its line and a call never does. Fails, naming them, when
some names have no definer.
"""

import os
import re
import sys

UNDEFINED = re.compile(r"undefined reference to [`']([^']+)'")
SPECIAL = re.compile(r"^(?:vtable|typeinfo|typeinfo name|VTT|construction vtable) for ")


def qualified_parts(symbol):
    """The scopes and the name of a demangled symbol, without its parameters, template
    arguments and ABI tags."""
    depth, name = 0, ""
    for character in symbol:
        if character in "<(":
            if character == "(" and depth == 0:
                break
            depth += 1
        elif character in ">)":
            depth -= 1
        elif depth == 0:
            name += character
    name = re.sub(r"\[abi:[^\]]*\]", "", name)
    return [part for part in name.split("::") if part]


# Where what the engine calls is defined: the engine and the platform under it, but the desktop's
# services, which the engine never reaches.
ENGINE_FOLDERS = ("Sonavex", "Platform", "FastClusterWrapper")
PLATFORM_DESKTOP = os.path.join("Platform", "Desktop")


def sources_under(root):
    texts = {}
    base = os.path.join(root, "Sources")
    for directory, _, files in (entry for folder in ENGINE_FOLDERS
                                for entry in os.walk(os.path.join(base, folder))):
        if os.path.relpath(directory, base).startswith(PLATFORM_DESKTOP):
            continue
        for file in files:
            if file.endswith(".cpp"):
                path = os.path.join(directory, file)
                with open(path, encoding="utf-8", errors="replace") as source:
                    texts[os.path.relpath(path, base)] = source.read()
    return texts


def definers(symbol, texts):
    special = SPECIAL.match(symbol)
    parts = qualified_parts(symbol[special.end():] if special else symbol)
    if not parts:
        return set()
    if special:
        scope = re.escape(parts[-1])
        at_start = re.compile(rf"^(?=[^\s#/]).*\b{scope}::~?\w+\s*\(", re.M)
        return {path for path, text in texts.items() if at_start.search(text)}
    name = re.escape(parts[-1])
    found = set()
    if len(parts) > 1:
        scope = re.escape(parts[-2])
        qualified = re.compile(rf"^(?=[^\s#/]).*\b{scope}::~?{name}\s*(\(|=|\{{|\[|;)", re.M)
        found = {path for path, text in texts.items() if qualified.search(text)}
        if found:
            return found
        in_scope = re.compile(rf"^namespace\s+[\w:]*\b{scope}\s*\{{", re.M)
    else:
        in_scope = re.compile(r"")
    unqualified = re.compile(rf"^(?=[^\s#/])(?:.*[\s*&])?{name}\s*(\(|=|\{{|\[)", re.M)
    return {path for path, text in texts.items()
            if in_scope.search(text) and unqualified.search(text)}


def main(arguments):
    if len(arguments) != 1:
        sys.exit(__doc__)
    symbols = sorted(set(UNDEFINED.findall(sys.stdin.read())))
    texts = sources_under(arguments[0])
    found, missing = set(), []
    for symbol in symbols:
        paths = definers(symbol, texts)
        found |= paths
        if not paths:
            missing.append(symbol)
    for path in sorted(found):
        print(path)
    if missing:
        sys.exit("No source defines:\n" + "\n".join("  " + symbol for symbol in missing))


if __name__ == "__main__":
    main(sys.argv[1:])
