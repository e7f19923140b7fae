"""Hears the numbers of readings back and prints each line where the values heard are not the
values written, then the lines read and printed per language and route (report.py).

    python3 scripts/readings/hearing LABEL RECORDS

RECORDS holds FrontEndReadings' records ("language<TAB>route<TAB>text<TAB>reading", text and
reading escaped, a reader that threw writing "\\!" and its message); LABEL names what read them.
"""

import gc
import sys

from alignment import faults
from hearings import HEARINGS
from values import Number, Token
from regions import Tokenizer, changed_runs
import report
import written

TOKENIZERS = {language: Tokenizer(language) for language in HEARINGS}


def written_items(language, tokens):
    """The written items of a changed run of the text: its written numbers, joined with the
    number words beside them ("2 million"), its Roman numerals and the number words it holds.
    The hearing of the text's words passes a written number that no word continues through as
    its item."""
    tokens = [_roman(token) for token in tokens]
    items = []
    for number in HEARINGS[language].numbers(tokens):
        if isinstance(number, Number):
            slot = written.Slot(frozenset(number.values), str(number), number.digits)
            number = written.Written(str(number), written.single(slot))
        items.append(number)
    return _mixed_numbers(items, tokens)


def _roman(token):
    """A Roman numeral of the text as a written number."""
    item = written.roman_item(token.text) if token.kind == "word" else None
    return token if item is None else Token(token.text, "literal", None, item)


def _mixed_numbers(items, tokens):
    """A whole number and a fraction written right after it ("1 1/2") as one item."""
    joined = []
    for item in items:
        if joined and "/" in item.text and _adjacent(tokens, joined[-1], item):
            mixed = written.mixed_number(joined[-1], item)
            if mixed is not None:
                joined[-1] = mixed
                continue
        joined.append(item)
    return joined


def _adjacent(tokens, first, second):
    """Whether two written items are the items of two tokens one after the other."""
    return any(a.item is first and b.item is second for a, b in zip(tokens, tokens[1:]))


def heard_numbers(language, tokens):
    """The numbers heard in a changed run of the reading: digits left in it are not heard."""
    words = [Token(token.text, "mark") if token.kind == "literal" else token for token in tokens]
    return [n for n in HEARINGS[language].numbers(words) if isinstance(n, Number)]


def check_line(language, text, reading):
    """The numbers written and heard in a line and its faults."""
    text_tokens, reading_tokens = changed_runs(TOKENIZERS[language], text, reading)
    written_side = written_items(language, text_tokens)
    heard_side = heard_numbers(language, reading_tokens)
    return report.Line(written_side, heard_side, faults(written_side, heard_side))


def unescaped(field):
    """The text an escaped field stands for."""
    if "\\" not in field:
        return field
    out, index = [], 0
    while index < len(field):
        if field[index] == "\\" and index + 1 < len(field):
            following = field[index + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(following, following))
            index += 2
        else:
            out.append(field[index])
            index += 1
    return "".join(out)


def records(path):
    """The records of the file, each (language, route, text, reading) as written there."""
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                sys.exit(f"{path}: a record is not language, route, text and reading: {line!r}")
            if fields[0] not in HEARINGS:
                sys.exit(f"{path}: no language {fields[0]!r}")
            yield tuple(fields)


def main(arguments):
    # What is kept holds no cycles; the collector's walks over it would cost a third of the run.
    gc.disable()
    if len(arguments) != 2:
        sys.exit(__doc__)
    label, path = arguments
    checked = {}
    routes = []
    for language, route, text, reading in records(path):
        key = (language, text, reading)
        if key not in checked:
            # A reader that threw said nothing.
            said = "" if reading.startswith("\\!") else unescaped(reading)
            checked[key] = check_line(language, unescaped(text), said)
        routes.append((key, route))
    report.write(label, checked, routes)


if __name__ == "__main__":
    main(sys.argv[1:])
