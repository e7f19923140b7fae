"""What the check prints: each line with a fault under the heading of its kind (the first of
alignment.KINDS among its faults), sorted by language, text and reading, with the routes that
read it alike, its text and reading, the numbers written and heard and each fault; then the
lines read and printed per language and route, and the count of each kind. The same records
print the same text."""

from dataclasses import dataclass

from alignment import HEADINGS, KINDS


@dataclass
class Line:
    """A line's numbers written and heard, and its faults."""
    written: list
    heard: list
    faults: list

    def kind(self):
        """The kind the line is printed under, or None when it has no fault."""
        kinds = {fault.kind for fault in self.faults}
        return next((kind for kind in KINDS if kind in kinds), None)


def write(label, checked, routes):
    """Prints the report of the lines checked (Line by language, text and reading as read)
    and the routes that read them (each a line's key and a route, in the order read)."""
    lines = {(language, text) for (language, text, _), _ in routes}
    print(f"Numbers heard back from the readings at {label} of {len(lines)} lines:")
    by_kind = {kind: {} for kind in KINDS}
    for key, route in routes:
        kind = checked[key].kind()
        if kind is not None:
            by_kind[kind].setdefault(key, []).append(route)
    for kind in KINDS:
        if not by_kind[kind]:
            continue
        print()
        print(f"{HEADINGS[kind]}:")
        for key in sorted(by_kind[kind]):
            _write_line(key, by_kind[kind][key], checked[key])
    _write_counts(checked, routes)


def _write_line(key, routes, line):
    language, text, reading = key
    shown = f"(error: {reading[2:]})" if reading.startswith("\\!") else reading
    print()
    print(f"{language}: {', '.join(routes)}")
    print(f"  text:    {text}")
    print(f"  reading: {shown}")
    print(f"  written: {', '.join(str(item) for item in line.written if item.count())}")
    print(f"  heard:   {', '.join(str(number) for number in line.heard)}")
    for fault in line.faults:
        print(f"  fault:   {fault}")


def _write_counts(checked, routes):
    read, printed = {}, {}
    for (language, text, reading), route in routes:
        where = (language, route)
        read[where] = read.get(where, 0) + 1
        counts = printed.setdefault(where, {kind: 0 for kind in KINDS})
        kind = checked[(language, text, reading)].kind()
        if kind is not None:
            counts[kind] += 1
    print()
    print("Lines read and lines printed, by language and route (printed: heard never written,")
    print("written heard as one, one heard as several, written not heard):")
    total = 0
    for where in sorted(read):
        counts = printed[where]
        total += sum(counts.values())
        print(f"  {where[0]:<10} {where[1]:<16} {read[where]:8d} read "
              f"{sum(counts.values()):6d} printed ({', '.join(str(counts[k]) for k in KINDS)})")
    print(f"  {total} lines printed in all")
