"""The numbers written and the numbers heard, put side by side in order, and what differs.

Each written item takes the heard numbers one of its right readings matches; what is left over
is a fault: between two matches, written numbers that no heard number matched and heard numbers
that match no written one. Their counts name the kind of fault.
"""

from dataclasses import dataclass

# The kinds of fault, in the order they are printed, and the heading of each.
KINDS = ("heard", "joined", "split", "unheard")
HEADINGS = {
    "heard": "A number heard that was never written",
    "joined": "Written numbers heard as one",
    "split": "A written number heard as several",
    "unheard": "A written number that is not heard",
}


@dataclass
class Fault:
    """Written items and heard numbers left unmatched between two matches, and their kind."""
    kind: str
    written: list
    heard: list

    def __str__(self):
        written = ", ".join(str(item) for item in self.written)
        heard = ", ".join(str(number) for number in self.heard)
        if self.kind == "heard":
            return f"heard {heard}" + (f" where {written} is written" if written else
                                      ", never written")
        if self.kind == "unheard":
            return f"written {written}, not heard"
        return f"written {written}, heard as {heard}"


def _slot_ends(slot, heard, start):
    """Where the heard numbers from start on that one slot may take end."""
    ends = set()
    if slot.optional:
        ends.add(start)
    if start >= len(heard):
        return ends
    first = heard[start]
    if any(value in slot.values for value in first.values):
        ends.add(start + 1)
    if slot.digits:
        joined = ""
        for end in range(start, len(heard)):
            digits = heard[end].digits
            if digits is None:
                break
            joined += digits
            if not slot.digits.startswith(joined):
                break
            if joined == slot.digits and end > start:
                ends.add(end + 1)
                break
    return ends


def _reading_ends(reading, heard, start):
    """Where the heard numbers from start on that a reading (its slots in order) takes end."""
    ends = {start}
    for slot in reading:
        ends = set().union(*(_slot_ends(slot, heard, at) for at in ends)) if ends else set()
        if not ends:
            break
    return ends


def item_ends(item, heard, start):
    """Where the heard numbers from start on that a right reading of the item takes end."""
    ends = {start}
    for piece in item.pieces:
        ends = {end for at in ends for reading in piece
                for end in _reading_ends(reading, heard, at)}
        if not ends:
            break
    if item.optional:
        ends.add(start)
    return ends


def faults(written, heard):
    """The faults of a line: written items against heard numbers, in order. Of the alignments
    that leave fewest numbers unmatched, one with fewest runs of them is taken, so that written
    numbers heard as one make one fault."""
    rows, columns = len(written), len(heard)
    ends = [[None] * (columns + 1) for _ in range(rows)]

    def matches(i, j):
        if ends[i][j] is None:
            ends[i][j] = item_ends(written[i], heard, j)
        return ends[i][j]

    # best[i][j][open]: the (unmatched numbers, runs of them) of the best alignment of
    # written[i:] with heard[j:], open when the step before left a number unmatched, and its
    # first step.
    best = [[[None, None] for _ in range(columns + 1)] for _ in range(rows + 1)]
    for i in range(rows, -1, -1):
        for j in range(columns, -1, -1):
            for opened in (0, 1):
                if i == rows and j == columns:
                    best[i][j][opened] = ((0, 0), None)
                    continue
                choices = []
                if i < rows:
                    for end in sorted(matches(i, j)):
                        choices.append((best[i + 1][end][0][0], ("match", end)))
                    count = written[i].count()
                    rest = best[i + 1][j][1 if count else opened][0]
                    choices.append(((rest[0] + count, rest[1] + (count and not opened)),
                                    ("written", j)))
                if j < columns:
                    rest = best[i][j + 1][1][0]
                    choices.append(((rest[0] + 1, rest[1] + (not opened)), ("heard", j + 1)))
                best[i][j][opened] = min(choices, key=lambda choice: choice[0])
    found = []
    unmatched_written, unmatched_heard = [], []
    i = j = opened = 0
    while i < rows or j < columns:
        action, end = best[i][j][opened][1]
        if action == "match":
            _close(found, unmatched_written, unmatched_heard)
            i, j, opened = i + 1, end, 0
        elif action == "heard":
            unmatched_heard.append(heard[j])
            j, opened = end, 1
        else:
            if written[i].count():
                unmatched_written.append(written[i])
                opened = 1
            i += 1
    _close(found, unmatched_written, unmatched_heard)
    return found


def _close(found, unmatched_written, unmatched_heard):
    """The fault of the numbers left unmatched between two matches, if any."""
    written_count = sum(item.count() for item in unmatched_written)
    heard_count = len(unmatched_heard)
    if written_count or heard_count:
        if written_count == 0 or written_count == heard_count:
            kind = "heard"
        elif heard_count == 0:
            kind = "unheard"
        elif written_count > heard_count:
            kind = "joined"
        else:
            kind = "split"
        found.append(Fault(kind, list(unmatched_written), list(unmatched_heard)))
    unmatched_written.clear()
    unmatched_heard.clear()
