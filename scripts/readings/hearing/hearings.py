"""The hearing of each language's readings."""

from east_asian import EastAsianHearing
from latin import LatinHearing
import words

HEARINGS = {
    "english": LatinHearing(words.ENGLISH),
    "spanish": LatinHearing(words.SPANISH),
    "french": LatinHearing(words.FRENCH),
    "mandarin": EastAsianHearing(words.MANDARIN_MORPHEMES),
    "japanese": EastAsianHearing(words.JAPANESE_MORPHEMES),
}
