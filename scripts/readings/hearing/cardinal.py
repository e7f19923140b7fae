"""A cardinal heard word by word: what each number word adds to it, and which words may come
next in it, as a speaker of English, Spanish or French joins them ("two thousand and five",
"ciento veintiuno", "quatre-vingt-dix-sept", "mil millones").
"""

from dataclasses import dataclass, field
from fractions import Fraction

import words


@dataclass
class Cardinal:
    """A cardinal being heard in a language (words.LatinLanguage)."""
    language: object
    # The parts said with a scale, as (scale, value), largest scale first: "ciento doce
    # billones quinientos ochenta y nueve mil" holds (10**12, 112 * 10**12), (1000, 589000).
    chunks: list = field(default_factory=list)
    group: Fraction = Fraction(0)
    # What the group holds: "L" a written number, "H" hundreds, "T" tens, "X" 10-19, "X10" ten
    # alone (French dix-sept), "U" a unit, "Z" a zero, "W" a word for 21-29.
    parts: set = field(default_factory=set)
    last_unit: int = None
    words: int = 0

    @property
    def total(self):
        return sum((value for _, value in self.chunks), Fraction(0))

    @property
    def last_scale(self):
        return self.chunks[-1][0] if self.chunks else None

    def value(self):
        return self.total + self.group

    def copy(self):
        return Cardinal(self.language, list(self.chunks), self.group, set(self.parts),
                        self.last_unit, self.words)

    def joins(self, following):
        """Whether a conjunction between the cardinal so far and the word after it joins them
        into one number: "one hundred and five", "treinta y uno", "vingt et un"."""
        if following is None or following.kind not in ("unit", "teen", "tens", "tensunit",
                                                         "hundreds"):
            return False
        parts = self.parts
        if self.language is words.ENGLISH:
            return ("H" in parts and not parts & {"T", "U", "X", "W"}) or (
                not parts and self.last_scale is not None)
        if self.language is words.SPANISH:
            return parts == {"T"} or parts == {"H", "T"} and following.kind == "unit"
        # French: vingt et un, soixante et onze, mille et un.
        one = following.value == 1 and following.kind == "unit"
        return ("T" in parts and not parts & {"U", "X"}
                and (one or following.value == 11 and following.kind == "teen")
                or not parts and not self.group and self.chunks and one)

    def accepts(self, part):
        """Whether the word (a words.Part) may come next in the cardinal."""
        parts = self.parts
        kind = part.kind
        if part.denominator and kind in ("hundred", "scale") and (parts or self.chunks):
            # "vingt centièmes", "three thousandths": a fraction's lower part.
            return False
        if "L" in parts:
            return kind == "scale" and not part.ordinal
        if kind == "zero":
            return not parts and not self.total and self.last_scale is None
        if kind == "unit":
            if self.language.french_tens and "X10" in parts and part.value in (7, 8, 9):
                return "U" not in parts
            if parts & {"U", "X", "W"}:
                return False
            return True
        if kind == "teen":
            if parts & {"U", "X", "W"}:
                return False
            if "T" in parts:
                return self.language.french_tens and self.group % 100 in (60, 80)
            return True
        if kind == "tens":
            if (self.language.french_tens and part.value == 20 and parts & {"U"}
                    and not parts & {"T", "X"} and self.last_unit == 4):
                return True
            return not parts & {"U", "X", "W", "T"}
        if kind == "tensunit":
            return not parts & {"U", "X", "W", "T"}
        if kind == "hundreds":
            return not parts
        if kind == "hundred":
            if "H" in parts:
                return False
            if parts <= {"U", "Z"}:
                return True
            # "nineteen hundred", "trente-trois cents".
            return self.language is not words.SPANISH and self.group < 100
        if kind == "scale":
            # A scale takes what was said since a larger one: "mil millones", "one thousand two
            # hundred seventy six million"; a scale said already ends the number.
            if any(scale == part.value for scale, _ in self.chunks):
                return False
            if parts or self.group or any(s < part.value for s, _ in self.chunks):
                return True
            return not self.chunks and self.language.bare_thousand and part.value == 1000
        return False

    def add(self, part):
        """Takes the word (a words.Part) into the cardinal."""
        kind, value = part.kind, part.value
        if kind == "zero":
            self.parts.add("Z")
            self.last_unit = 0
        elif kind == "unit":
            self.group += value
            self.parts.add("U")
            self.last_unit = value
        elif kind == "teen":
            self.group += value
            self.parts.add("X")
            if value == 10:
                self.parts.add("X10")
        elif kind == "tens":
            if "U" in self.parts:
                # quatre-vingt: the four counts twenties.
                self.group += 80 - 4
                self.parts.discard("U")
            else:
                self.group += value
            self.parts.add("T")
        elif kind == "tensunit":
            self.group += value
            self.parts.add("W")
        elif kind == "hundreds":
            self.group += value
            self.parts.add("H")
        elif kind == "hundred":
            # "zero hundred" (a military time) is nought hundred.
            self.group = 0 if "Z" in self.parts else (self.group or 1) * 100
            self.parts = {"H"}
        elif kind == "scale":
            lower = sum((v for scale, v in self.chunks if scale < value), Fraction(0))
            amount = lower + self.group
            if not amount and not self.parts:
                amount = Fraction(1)
            self.chunks = [c for c in self.chunks if c[0] > value] + [(value, amount * value)]
            self.group = Fraction(0)
            self.parts = set()
