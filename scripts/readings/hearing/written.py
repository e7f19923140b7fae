"""The numbers written in a text and the ways each may rightly be heard.

A written number is a chain of digit runs joined by marks ("1,234.5", "2024-05-06", "9:05",
"3/4", "10 000"), a vulgar fraction, a superscript or subscript, a numeral character (①, Ⅻ), or a
Roman numeral in letters. Each becomes a Written item (a chain's parts between range or score
marks, "40-3", an item each) with the readings that are right for it, a reading being the
numbers heard in order (Slots). So "1990" may be heard as 1990 or as 19 and 90, "9:30" as 9 and
30, as 9½ ("half past nine") or as 930, "12/11" as 12 and 11, as 12/11, as 12 and the month 11,
"3/4" as ¾ or, denominator first, as 4 and 3.
"""

from dataclasses import dataclass
from fractions import Fraction
import itertools
import re
import unicodedata

from values import Month, shown

# Marks written between digits, and the one each is read as here.
SAME_MARKS = str.maketrans({
    "．": ".", "，": ",", "：": ":", "／": "/", "－": "-", "～": "~", "〜": "~", "・": "·",
    "−": "-", "–": "-", "—": "-", "‐": "-", "‑": "-", "⁄": "/", "∶": ":", "’": "'",
})
BLANKS = " \u00a0\u202f\u2009"
# A chain: digit runs joined by one mark each, or by a blank before a group of three.
CHAIN = r"\d+(?:(?:[.,:/\-'·~]|[" + BLANKS + r"](?=\d{3}(?!\d)))\d+)*"
# A French time written with h: "9h30", "14 h 30".
FRENCH_TIME = r"\d{1,2} ?h ?\d{2}(?!\d)"
# What may follow a chain as part of it: an ordinal's ending ("21st", "3.º", "XXe"), a scale
# letter ("85k", "1.5m", "3 M€", "300w") or a vulgar fraction ("1½").
ORDINAL_ENDING = r"(?:st|nd|rd|th|er|re|ème|eme|e|ᵉʳ|ᵉ|\.?º|\.?ª|\.?er)(?![A-Za-zÀ-ÿ])"
SCALE_LETTERS = {"k": 10**3, "K": 10**3, "m": 10**6, "M": 10**6, "mn": 10**6, "bn": 10**9,
                 "b": 10**9, "B": 10**9, "w": 10**4, "W": 10**4}
SCALE_ENDING = r"(?: ?(?:k|K|M|mn|bn|b|B)|m|w|W)(?![A-Za-zÀ-ÿ])"
VULGAR = "".join(chr(c) for c in range(0x2150, 0x2190)
                 if unicodedata.numeric(chr(c), None) is not None
                 and unicodedata.numeric(chr(c)) % 1 != 0) + "¼½¾"
SUPERSCRIPTS = "⁰¹²³⁴⁵⁶⁷⁸⁹"
SUBSCRIPTS = "₀₁₂₃₄₅₆₇₈₉"
ROMAN = re.compile(r"M{0,3}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})")
ROMAN_VALUES = {"M": 1000, "D": 500, "C": 100, "L": 50, "X": 10, "V": 5, "I": 1}
ROMAN_ENDING = re.compile(r"(?:er|re|ème|e|ᵉʳ|ᵉ|º|ª)$")
# A percent said with a hundred in it ("por ciento", "pour cent"), a per mille with a thousand.
MARK_NUMBERS = {"%": 100, "％": 100, "‰": 1000, "‱": 10000}


@dataclass(frozen=True)
class Slot:
    """One number heard: the values it may have, and the digits several numbers may join to
    make it ("19" and "90" for 1990, "0" and "5" for the minutes of 9:05)."""
    values: frozenset
    shown: str
    digits: str = None
    optional: bool = False


@dataclass
class Written:
    """A written number, as it stands in the text, and its pieces, heard one after the other
    (one, or a whole number and a vulgar fraction after it): each piece a list of the readings
    right for it, a reading a tuple of Slots. An optional number (a Roman numeral, a
    superscript, a percent sign) may go unheard."""
    text: str
    pieces: list
    optional: bool = False
    ordinal: bool = False

    def count(self):
        """How many numbers it holds as first read: what a listener should hear."""
        if self.optional:
            return 0
        return sum(sum(not slot.optional for slot in piece[0]) for piece in self.pieces)

    def __str__(self):
        return ", ".join(slot.shown for piece in self.pieces for slot in piece[0]
                         if not slot.optional or len(piece[0]) == 1)

    def value(self):
        """Its value where it is one plain number a word after it may continue, else None."""
        if self.ordinal or self.optional or len(self.pieces) != 1 or len(self.pieces[0][0]) != 1:
            return None
        values = [v for v in self.pieces[0][0][0].values if isinstance(v, Fraction)]
        return values[0] if len(values) == 1 else None


def ascii_digits(run):
    """A run of digits of any script in ASCII digits."""
    return "".join(str(unicodedata.decimal(c)) for c in run)


def number_slot(value, digits=None, optional=False):
    """A slot of one value, which digits said apart may also make."""
    value = Fraction(value)
    return Slot(frozenset({value}), shown(value), digits, optional)


def run_slot(run, optional=False):
    """A run of digits said as its value, or digit by digit, or in pairs, …"""
    digits = ascii_digits(run)
    return number_slot(int(digits), digits if len(digits) > 1 else None, optional)


def single(*slots):
    """A Written item's pieces with one reading."""
    return [[tuple(slots)]]


@dataclass
class Language:
    """How a language writes numbers: its decimal marks, the marks that group thousands, and
    whether a time may be written with h ("9h30")."""
    decimal_marks: str
    group_marks: str
    french_times: bool


LANGUAGES = {
    "english": Language(".", ",'" + BLANKS, False),
    # Technical text in Spanish and French groups thousands with commas too ("1,000,000").
    "spanish": Language(",.", ".,'" + BLANKS, False),
    "french": Language(",.", ".,'" + BLANKS, True),
    "mandarin": Language(".", "," + BLANKS, False),
    "japanese": Language(".", "," + BLANKS, False),
}


def chain_pattern(language):
    """The pattern of a written number and what follows it as part of it."""
    chain = (FRENCH_TIME + "|" if LANGUAGES[language].french_times else "") + CHAIN
    return re.compile(
        rf"(?P<point>\.(?=\d))?(?P<chain>{chain})(?P<vulgar>[{VULGAR}])?"
        rf"(?:(?P<ordinal>{ORDINAL_ENDING})|(?P<scale>{SCALE_ENDING}))?")


def items_of_chain(match, language):
    """The Written items of a chain matched by chain_pattern: one for a date or a number, one
    for each piece of a range or a score ("40-3", "555-1234")."""
    text = match.group(0)
    chain = match.group("chain")
    if LANGUAGES[language].french_times:
        chain = re.sub(r"^(\d{1,2}) ?h ?(\d{2})$", r"\1:\2", chain)
    runs = re.findall(r"\d+", chain)
    marks = [m if m not in BLANKS else " " for m in re.findall(r"[^\d]+", chain)]
    pieces = _pieces(runs, marks, LANGUAGES[language])
    if not marks and len(runs[0]) > 1 and not runs[0].strip("0") and not match.group("point"):
        # "00m 00s": zeros a reader may leave unsaid.
        return [Written(text, pieces, optional=True)]
    if match.group("point"):
        # ".5", "$.027": a decimal with no whole part, or a number after a point (a file's ".1").
        decimal = _pieces(["0"] + runs, ["."] + marks, LANGUAGES[language])
        pieces = [decimal[0] + pieces[0]] + pieces[1:]
    items = [Written(text if len(pieces) == 1 else "", [piece]) for piece in pieces]
    last = items[-1]
    if match.group("vulgar"):
        last = _with_vulgar(last, match.group("vulgar"))
    if match.group("scale"):
        last = _scaled(last, SCALE_LETTERS[match.group("scale").strip()])
    last.ordinal = bool(match.group("ordinal"))
    last.text = last.text or text
    return items[:-1] + [last]


def _pieces(runs, marks, language):
    date = _date_readings(runs, marks)
    # A range or score mark parts the chain into pieces read one after the other.
    pieces, start = [], 0
    for index, mark in enumerate(marks + ["-"]):
        if mark in "-~":
            pieces.append(_piece_readings(runs[start:index + 1], marks[start:index], language))
            start = index + 1
    if date:
        readings = [sum(choice, ()) for choice in itertools.product(*pieces)]
        return [date + readings]
    return pieces


def _piece_readings(runs, marks, language):
    """The readings of digit runs joined by marks other than range marks; a slash between
    numbers with marks of their own parts them too ("2.4.27/2.6.8")."""
    if "/" in marks and set(marks) - {"/"}:
        slash = marks.index("/")
        before = _piece_readings(runs[:slash + 1], marks[:slash], language)
        after = _piece_readings(runs[slash + 1:], marks[slash + 1:], language)
        parted = [first + second for first in before for second in after][:64]
    else:
        parted = []
    readings = []
    for segments in _segmentations(runs, marks, language):
        readings.extend(_segment_readings(segments))
    if marks and all(mark == ":" for mark in marks):
        readings = _time_readings(runs) + readings
    return _unique(readings + parted)


def _unique(readings):
    seen, kept = set(), []
    for reading in readings:
        if reading not in seen:
            seen.add(reading)
            kept.append(reading)
    return kept


def _segmentations(runs, marks, language):
    """Each way the marks may be read, as the numbers they make: a segment is (whole digits,
    decimal digits or None, grouped, the mark before it). A mark of thousands joins a group of
    three; a decimal mark starts decimals; a blank, or a point or comma among several, may also
    part two numbers (a list, a version "1.2.3")."""
    # Where both a point and a comma are written, the last is the decimal mark and the first
    # groups thousands, whatever the language ("1.000,1" beside "1,000.1").
    last_mark = max((index for index, mark in enumerate(marks) if mark in ".,"), default=None)
    both = {".", ","} <= set(marks)
    roles = []
    for index, mark in enumerate(marks):
        options = []
        if (mark in language.group_marks or both and index != last_mark) and \
                len(runs[index + 1]) == 3:
            options.append("group")
        if mark in language.decimal_marks or both and index == last_mark:
            options.append("decimal")
        # A point may also part two numbers ("2.4" of an address, said "two dot four").
        if mark in " ." or not options or len(marks) > 1:
            options.append("split")
        roles.append(options)
    if len(marks) > 4:
        # A long chain: a version, an address; its first mark may be a decimal point.
        grouped = all("group" in options for options in roles)
        roles = [["group"]] * len(marks) if grouped else [roles[0]] + [
            ["split" if "split" in options else options[0]] for options in roles[1:]]
    results = []
    for choice in itertools.product(*roles):
        segments = _segments(runs, marks, choice)
        if segments is not None:
            results.append(segments)
    if not results:
        results.append(_segments(runs, marks, ["split"] * len(marks)))
    return results


def _segments(runs, marks, choice):
    segments = []
    whole, decimal, grouped, mark = runs[0], None, False, None
    for run, role, separator in zip(runs[1:], choice, marks):
        if role == "group":
            if decimal is not None or (not grouped and (len(whole) > 3 or
                                                        whole.startswith("0"))):
                return None
            whole, grouped = whole + run, True
        elif role == "decimal":
            if decimal is not None:
                return None
            decimal = run
        else:
            segments.append((whole, decimal, grouped, mark))
            whole, decimal, grouped, mark = run, None, False, separator
    segments.append((whole, decimal, grouped, mark))
    return segments


def _segment_readings(segments):
    """The readings of a segmentation: each segment said as its value (a decimal also as its
    whole part and its cents), and two segments a slash joins also as a fraction or a date."""
    per_segment = []
    for whole, decimal, grouped, _ in segments:
        digits = ascii_digits(whole)
        if decimal is not None:
            value = Fraction(f"{digits}.{ascii_digits(decimal)}")
            options = [(number_slot(value),)]
            if len(decimal) == 2:
                # An amount and its cents: "three pounds twenty", "thirty cents".
                options.append((number_slot(int(digits)), run_slot(decimal)))
                if int(digits) == 0:
                    options.append((run_slot(decimal),))
            per_segment.append(options)
        elif grouped:
            # A number of thousands is said as one, but one past a quadrillion digit by digit.
            per_segment.append([(number_slot(int(digits), digits if len(digits) > 15 else None),)])
        else:
            per_segment.append([(run_slot(whole),)])
    readings = [sum(choice, ()) for choice in itertools.product(*per_segment)]
    # Two whole numbers a slash joins, also as a fraction or a date.
    for index in range(1, len(segments)):
        top, bottom = segments[index - 1], segments[index]
        if bottom[3] == "/" and top[1] is None and bottom[1] is None:
            for joined in _slash_readings(ascii_digits(top[0]), ascii_digits(bottom[0])):
                choice = per_segment[:index - 1] + [[joined]] + per_segment[index + 1:]
                readings.extend(sum(c, ()) for c in itertools.product(*choice))
    return readings


def _slash_readings(top, bottom):
    """Two numbers a slash joins, besides each said alone: a fraction, denominator first as
    East Asian languages say it, or a day and a month, either first, the month by its name."""
    a, b = int(top), int(bottom)
    readings = []
    if b != 0:
        readings.append((number_slot(Fraction(a, b)),))
    readings.append((run_slot(bottom), run_slot(top)))
    for month, day in ((a, b), (b, a)):
        if 1 <= month <= 12 and 1 <= day <= 31:
            month_slot = Slot(frozenset({Month(month)}), f"month {month}")
            readings.append((month_slot, number_slot(day)))
            readings.append((number_slot(day), month_slot))
    return readings


def _time_readings(runs):
    """A time h:mm[:ss]: the hour and minutes (no minutes on the hour, "oh five"), the hour and a
    half or quarter ("half past nine", "y media", "moins le quart"), in twelve hours, or as one
    number ("seventeen hundred")."""
    if len(runs) not in (2, 3) or len(runs[0]) > 2 or any(len(run) != 2 for run in runs[1:]):
        return []
    hour, minutes = int(runs[0]), int(runs[1])
    if hour > 24 or minutes > 59 or (len(runs) == 3 and int(runs[2]) > 59):
        return []
    seconds = tuple(run_slot(run, optional=int(run) == 0) for run in runs[2:])
    minute_slot = run_slot(runs[1], optional=minutes == 0)
    readings = []
    for said in sorted({hour, hour - 12 if hour > 12 else hour, 12 if hour == 0 else hour}):
        readings.append((number_slot(said), minute_slot) + seconds)
        if minutes in (15, 30, 45) and not seconds:
            readings.append((number_slot(said + Fraction(minutes, 60)),))
    if not seconds:
        readings.append((number_slot(hour * 100 + minutes),))
    return readings


def _date_readings(runs, marks):
    """A date of three runs one mark joins (2024-05-06, 06/05/2024, 2019·2·4): its year, month
    and day in any order, the month also by its name, the year also in pairs or digit by
    digit."""
    if len(runs) != 3 or len(set(marks)) != 1 or marks[0] not in "/-.·":
        return []
    orders = []
    if len(runs[0]) == 4:
        orders.append((0, 1, 2))
    if len(runs[2]) in (2, 4):
        orders += [(2, 1, 0), (2, 0, 1)]
    readings = []
    for year_at, month_at, day_at in orders:
        month, day = int(runs[month_at]), int(runs[day_at])
        if not (1 <= month <= 12 and 1 <= day <= 31) or len(runs[month_at]) > 2 or \
                len(runs[day_at]) > 2:
            continue
        year = run_slot(runs[year_at])
        if len(runs[year_at]) == 2:
            short = int(runs[year_at])
            year = Slot(year.values | {Fraction(1900 + short), Fraction(2000 + short)},
                        year.shown, year.digits)
        month_slot = Slot(frozenset({Fraction(month), Month(month)}), str(month),
                          ascii_digits(runs[month_at]) if len(runs[month_at]) > 1 else None)
        slots = (year, month_slot, run_slot(runs[day_at]))
        readings.extend(itertools.permutations(slots))
    return _unique(readings)


def _with_vulgar(item, character):
    """A whole number and a vulgar fraction after it ("1½"): one and a half."""
    fraction = Fraction(unicodedata.numeric(character)).limit_denominator(1000)
    whole = item.value()
    if whole is None:
        return Written(item.text, item.pieces + vulgar_item(character).pieces)
    return Written(item.text, [mixed_readings(whole, fraction)])


def mixed_readings(whole, fraction):
    """A whole number and a fraction said together ("one and a half"), or apart, the fraction
    as a value or as its two numbers in either order."""
    top, bottom = number_slot(fraction.numerator), number_slot(fraction.denominator)
    whole_slot = number_slot(whole)
    return [(number_slot(whole + fraction),), (whole_slot, number_slot(fraction)),
            (whole_slot, top, bottom), (whole_slot, bottom, top)]


def vulgar_item(character):
    """A vulgar fraction ("¾"): as its value, or its two numbers in either order."""
    fraction = Fraction(unicodedata.numeric(character)).limit_denominator(1000)
    top, bottom = number_slot(fraction.numerator), number_slot(fraction.denominator)
    return Written(character, [[(number_slot(fraction),), (top, bottom), (bottom, top)]])


def _scaled(item, scale):
    """A number and a scale letter after it: "85k" is 85 000, "5m" five million or five metres."""
    value = item.value()
    if value is None:
        return item
    readings = item.pieces[0] + [(number_slot(value * scale),)]
    return Written(item.text, [readings])


def mixed_number(whole, fraction):
    """A whole number and a fraction after a blank ("1 1/2"), as one item, or None when they are
    no such pair."""
    value = whole.value()
    if value is None or value.denominator != 1 or len(fraction.pieces) != 1:
        return None
    top_bottom = re.fullmatch(r"(\d+)/(\d+)", fraction.text)
    if top_bottom is None:
        return None
    top, bottom = int(top_bottom.group(1)), int(top_bottom.group(2))
    if not 0 < top < bottom:
        return None
    readings = mixed_readings(value, Fraction(top, bottom))
    readings.extend((number_slot(value),) + reading for reading in fraction.pieces[0])
    return Written(f"{whole.text} {fraction.text}", [_unique(readings)])


def roman_item(word):
    """A Roman numeral in letters, which a reader may leave as letters, or None: capitals
    ("XIV", "Ier", "XXe"; one letter with an ending only I, V or X, as "Le" and "Ce" are words),
    or small letters ("xiv", "(ii)"; alone only i, v and x)."""
    ending = ROMAN_ENDING.search(word) if word[:1].isupper() else None
    letters = word[:ending.start()] if ending else word
    if not letters or not (letters.isupper() or (
            letters.islower() and (len(letters) > 1 or letters in "ivx"))):
        return None
    if ending and len(letters) == 1 and letters not in "IVX":
        return None
    if not ROMAN.fullmatch(letters.upper()):
        return None
    values = [ROMAN_VALUES[c] for c in letters.upper()]
    value = sum(-v if i + 1 < len(values) and v < values[i + 1] else v
                for i, v in enumerate(values))
    return Written(word, single(number_slot(value)), optional=True)


def character_item(character):
    """A number written as one character: a vulgar fraction, a superscript (which a reader may
    say as "squared" or leave out), a subscript, a circled or Roman numeral character, or a
    percent or per mille sign (which "por ciento", "pour cent" say with a hundred)."""
    if character in MARK_NUMBERS:
        return Written(character, single(number_slot(MARK_NUMBERS[character])), optional=True)
    if character in VULGAR:
        return vulgar_item(character)
    if character in SUPERSCRIPTS:
        return Written(character, single(number_slot(SUPERSCRIPTS.index(character))),
                       optional=True)
    if character in SUBSCRIPTS:
        return Written(character, single(number_slot(SUBSCRIPTS.index(character))))
    if unicodedata.category(character) not in ("No", "Nl"):
        return None
    value = unicodedata.numeric(character, None)
    if value is None or value != int(value):
        return None
    return Written(character, single(number_slot(int(value))))
