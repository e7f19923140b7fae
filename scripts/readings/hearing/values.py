"""What is heard: the tokens a line is cut into, and the numbers heard in them."""

from dataclasses import dataclass
from fractions import Fraction


@dataclass(frozen=True)
class Month:
    """A month said by its name."""
    number: int

    def __str__(self):
        return f"month {self.number}"


@dataclass(frozen=True)
class Number:
    """A number heard: the values it may stand for (the first is shown), and the digits of an
    integer said as such, which may join the next numbers' to make one written number ("nineteen
    ninety", "five five five")."""
    values: tuple
    digits: str = None

    def __str__(self):
        return shown(self.values[0])


def shown(value):
    """A value as printed: a whole number, a decimal, a fraction or a month."""
    if isinstance(value, Fraction):
        if value.denominator == 1:
            return str(value.numerator)
        decimal = _decimal(value)
        return decimal if decimal is not None else f"{value.numerator}/{value.denominator}"
    return str(value)


def _decimal(value):
    """The decimal form of a fraction whose denominator divides a power of ten."""
    for places in range(1, 13):
        scaled = value * 10**places
        if scaled.denominator == 1:
            text = str(abs(scaled.numerator)).rjust(places + 1, "0")
            return ("-" if value < 0 else "") + text[:-places] + "." + text[-places:]
    return None


def one_digit(number):
    """Whether a number was said as one digit."""
    return number.digits is not None and len(number.digits) == 1


def integer(value):
    """The number heard for an integer said as such, whose digits may join the next's."""
    return Number((Fraction(value),), str(value))


@dataclass
class Token:
    """A word, a mark, a break between runs of words, or (in a text) a written number."""
    text: str
    # "word", "mark", "literal", "blank" (in East Asian text) or "break" (between changed runs).
    kind: str
    # A literal's plain value, when it is one number a word after it may continue.
    value: Fraction = None
    # A literal's written item (written.py), which stands in its place when no word continues it.
    item: object = None
    # False for a word the reading left as the text has it, which a number's decimals never take
    # ("GIMP 2.2 une liste" is 2.2 and an article).
    changed: bool = True
