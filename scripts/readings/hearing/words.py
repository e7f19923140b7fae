"""The number words of each language, as tables: what the readings are heard back through.

Latin-script languages give each word a part of speech in a number (Part) and its value; the
grammar that joins them is in heard.py. East Asian languages give each morpheme (a Hanzi numeral,
a kana reading with its sound changes) its value and whether it multiplies.
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class Part:
    """A word's place in a number: "unit" (0-9), "teen" (10-19), "tens" (20-90), "tensunit" (a
    word for 21-29 and the like), "hundreds" (a word for 100-900), "hundred" (times 100), "scale"
    (times a thousand or more), "zero" (a digit said alone), "denominator" (a fraction's
    "quarter"), "decimal" (the word before a fraction's digits). An ordinal word ends its
    number; a denominator word may also follow a cardinal as a fraction's lower part."""
    kind: str
    value: int
    ordinal: bool = False
    denominator: bool = False


def _table(kind, words, ordinal=False, denominator=False):
    return {word: Part(kind, value, ordinal, denominator) for word, value in words.items()}


def _merge(*tables):
    merged = {}
    for table in tables:
        merged.update(table)
    return merged


# English.
ENGLISH_UNITS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7,
                 "eight": 8, "nine": 9}
ENGLISH_TEENS = {"ten": 10, "eleven": 11, "twelve": 12, "thirteen": 13, "fourteen": 14,
                 "fifteen": 15, "sixteen": 16, "seventeen": 17, "eighteen": 18, "nineteen": 19}
ENGLISH_TENS = {"twenty": 20, "thirty": 30, "forty": 40, "fifty": 50, "sixty": 60, "seventy": 70,
                "eighty": 80, "ninety": 90}
ENGLISH_SCALES = {"thousand": 10**3, "million": 10**6, "billion": 10**9, "trillion": 10**12,
                  "quadrillion": 10**15, "quintillion": 10**18, "sextillion": 10**21}
ENGLISH_ORDINAL_UNITS = {"first": 1, "second": 2, "third": 3, "fourth": 4, "fifth": 5,
                         "sixth": 6, "seventh": 7, "eighth": 8, "ninth": 9}
ENGLISH_ORDINAL_TEENS = {"tenth": 10, "eleventh": 11, "twelfth": 12, "thirteenth": 13,
                         "fourteenth": 14, "fifteenth": 15, "sixteenth": 16, "seventeenth": 17,
                         "eighteenth": 18, "nineteenth": 19}
ENGLISH_ORDINAL_TENS = {"twentieth": 20, "thirtieth": 30, "fortieth": 40, "fiftieth": 50,
                        "sixtieth": 60, "seventieth": 70, "eightieth": 80, "ninetieth": 90}
ENGLISH_ORDINAL_SCALES = {"thousandth": 10**3, "millionth": 10**6, "billionth": 10**9}


def _plural(words):
    return {word + "s": value for word, value in words.items()}


ENGLISH_WORDS = _merge(
    _table("unit", ENGLISH_UNITS), {"zero": Part("zero", 0), "oh": Part("zero", 0),
                                    "nil": Part("zero", 0), "nought": Part("zero", 0)},
    _table("teen", ENGLISH_TEENS), _table("tens", ENGLISH_TENS),
    # "the nineties", "the twenties": a decade, heard as its tens.
    _table("tens", {"twenties": 20, "thirties": 30, "forties": 40, "fifties": 50, "sixties": 60,
                    "seventies": 70, "eighties": 80, "nineties": 90}),
    {"hundred": Part("hundred", 100)}, _table("scale", ENGLISH_SCALES),
    _table("unit", ENGLISH_ORDINAL_UNITS, ordinal=True),
    _table("teen", ENGLISH_ORDINAL_TEENS, ordinal=True),
    _table("tens", ENGLISH_ORDINAL_TENS, ordinal=True),
    {"hundredth": Part("hundred", 100, ordinal=True)},
    _table("scale", ENGLISH_ORDINAL_SCALES, ordinal=True),
    # Plural ordinals are a fraction's lower part ("three fifths"); "seconds" is time.
    _table("unit", _plural({k: v for k, v in ENGLISH_ORDINAL_UNITS.items() if v > 2}),
           ordinal=True, denominator=True),
    _table("teen", _plural(ENGLISH_ORDINAL_TEENS), ordinal=True, denominator=True),
    _table("tens", _plural(ENGLISH_ORDINAL_TENS), ordinal=True, denominator=True),
    {"hundredths": Part("hundred", 100, ordinal=True, denominator=True)},
    _table("scale", _plural(ENGLISH_ORDINAL_SCALES), ordinal=True, denominator=True),
    _table("denominator", {"half": 2, "halves": 2, "quarter": 4, "quarters": 4}),
    {"point": Part("decimal", 0)},
)
# "a" counts one before a hundred, a scale or a fraction's lower part ("a quarter").
ENGLISH_ARTICLES = {"a", "an"}
# Words that join the parts of one number: "one hundred and five", "two and a half".
ENGLISH_AND = {"and"}
# After a number, these are units of time, not ordinals ("one second").
ENGLISH_TIME_UNITS = {"second", "seconds"}
# Before these words, a time unit counts none: "per second", "a second".
ENGLISH_UNIT_WORDS = {"per", "a", "an", "each", "every"}
ENGLISH_MONTHS = {"January": 1, "February": 2, "March": 3, "April": 4, "May": 5, "June": 6,
                  "July": 7, "August": 8, "September": 9, "October": 10, "November": 11,
                  "December": 12}
ENGLISH_MONTH_ABBREVIATIONS = {"Jan": 1, "Feb": 2, "Mar": 3, "Apr": 4, "Jun": 6, "Jul": 7,
                               "Aug": 8, "Sep": 9, "Sept": 9, "Oct": 10, "Nov": 11, "Dec": 12}

# Spanish.
SPANISH_UNITS = {"un": 1, "uno": 1, "una": 1, "dos": 2, "tres": 3, "cuatro": 4, "cinco": 5,
                 "seis": 6, "siete": 7, "ocho": 8, "nueve": 9}
SPANISH_TEENS = {"diez": 10, "once": 11, "doce": 12, "trece": 13, "catorce": 14, "quince": 15,
                 "dieciséis": 16, "dieciseis": 16, "diecisiete": 17, "dieciocho": 18,
                 "diecinueve": 19}
SPANISH_TENS = {"veinte": 20, "treinta": 30, "cuarenta": 40, "cincuenta": 50, "sesenta": 60,
                "setenta": 70, "ochenta": 80, "noventa": 90}
SPANISH_TWENTIES = {"veintiún": 21, "veintiun": 21, "veintiuno": 21, "veintiuna": 21,
                    "veintidós": 22, "veintidos": 22, "veintitrés": 23, "veintitres": 23,
                    "veinticuatro": 24, "veinticinco": 25, "veintiséis": 26, "veintiseis": 26,
                    "veintisiete": 27, "veintiocho": 28, "veintinueve": 29}
SPANISH_HUNDREDS = {"cien": 100, "ciento": 100, "doscientos": 200, "trescientos": 300,
                    "cuatrocientos": 400, "quinientos": 500, "seiscientos": 600,
                    "setecientos": 700, "ochocientos": 800, "novecientos": 900}
SPANISH_HUNDREDS_FEMININE = {word[:-2] + "as": value for word, value in SPANISH_HUNDREDS.items()
                             if word.endswith("os")}
SPANISH_SCALES = {"mil": 10**3, "millón": 10**6, "millon": 10**6, "millones": 10**6,
                  "millardo": 10**9, "millardos": 10**9, "billón": 10**12, "billones": 10**12,
                  "trillón": 10**18, "trillones": 10**18}
SPANISH_ORDINAL_STEMS = {
    "primer": 1, "primero": 1, "segundo": 2, "tercer": 3, "tercero": 3, "cuarto": 4,
    "quinto": 5, "sexto": 6, "séptimo": 7, "sétimo": 7, "octavo": 8, "noveno": 9, "nono": 9,
}
SPANISH_ORDINAL_TEENS = {"décimo": 10, "undécimo": 11, "duodécimo": 12, "decimotercero": 13,
                         "decimotercer": 13, "decimocuarto": 14, "decimoquinto": 15,
                         "decimosexto": 16, "decimoséptimo": 17, "decimoctavo": 18,
                         "decimonoveno": 19, "decimoprimero": 11, "decimosegundo": 12}
SPANISH_ORDINAL_TENS = {"vigésimo": 20, "trigésimo": 30, "cuadragésimo": 40,
                        "quincuagésimo": 50, "sexagésimo": 60, "septuagésimo": 70,
                        "octogésimo": 80, "nonagésimo": 90}
SPANISH_ORDINAL_HUNDREDS = {"centésimo": 100, "ducentésimo": 200, "tricentésimo": 300,
                            "cuadringentésimo": 400, "quingentésimo": 500,
                            "sexcentésimo": 600, "septingentésimo": 700,
                            "octingentésimo": 800, "noningentésimo": 900}
SPANISH_ORDINAL_SCALES = {"milésimo": 10**3, "millonésimo": 10**6}


def _spanish_inflected(words):
    """Each masculine ordinal with its feminine and plural forms."""
    inflected = {}
    for word, value in words.items():
        inflected[word] = value
        if word.endswith("o"):
            for ending in ("a", "os", "as"):
                inflected[word[:-1] + ending] = value
    return inflected


def _plurals_only(words):
    return {word: value for word, value in words.items() if word.endswith("s")}


SPANISH_ORDINALS_UNITS = _spanish_inflected(SPANISH_ORDINAL_STEMS)
SPANISH_WORDS = _merge(
    _table("unit", SPANISH_UNITS), {"cero": Part("zero", 0)},
    _table("teen", SPANISH_TEENS), _table("tens", SPANISH_TENS),
    _table("tensunit", SPANISH_TWENTIES), _table("hundreds", SPANISH_HUNDREDS),
    _table("hundreds", SPANISH_HUNDREDS_FEMININE), _table("scale", SPANISH_SCALES),
    _table("unit", SPANISH_ORDINALS_UNITS, ordinal=True),
    _table("teen", _spanish_inflected(SPANISH_ORDINAL_TEENS), ordinal=True),
    _table("tens", _spanish_inflected(SPANISH_ORDINAL_TENS), ordinal=True),
    _table("hundreds", _spanish_inflected(SPANISH_ORDINAL_HUNDREDS), ordinal=True),
    _table("scale", _spanish_inflected(SPANISH_ORDINAL_SCALES), ordinal=True),
    # The lower parts of fractions that are no ordinals: "un medio", "dos tercios"; the others
    # are ordinals after a cardinal ("tres cuartos") or end in -avo (below).
    _table("denominator", _spanish_inflected({"medio": 2, "tercio": 3})),
    _table("teen", _plurals_only(_spanish_inflected(SPANISH_ORDINAL_TEENS)), ordinal=True,
           denominator=True),
    _table("tens", _plurals_only(_spanish_inflected(SPANISH_ORDINAL_TENS)), ordinal=True,
           denominator=True),
    _table("hundreds", _plurals_only(_spanish_inflected(SPANISH_ORDINAL_HUNDREDS)),
           ordinal=True, denominator=True),
    _table("scale", _plurals_only(_spanish_inflected(SPANISH_ORDINAL_SCALES)), ordinal=True,
           denominator=True),
    {"coma": Part("decimal", 0), "punto": Part("decimal", 0)},
)
# A denominator made of a cardinal and -avo ("onceavo", "veinticincoavos"), its stem being the
# cardinal without its last vowel where it had one ("treintavo", "veinteavo").
SPANISH_DENOMINATOR_ENDINGS = ("avos", "avas", "avo", "ava")
# Money words that end as such a denominator does but are none.
SPANISH_NOT_DENOMINATORS = {"centavo", "centavos", "octavo", "octavos", "octava", "octavas"}
SPANISH_ARTICLES = set()
SPANISH_AND = {"y"}
SPANISH_TIME_UNITS = {"segundo", "segundos"}
SPANISH_UNIT_WORDS = {"por", "cada", "un", "al"}
SPANISH_MONTHS = {"enero": 1, "febrero": 2, "marzo": 3, "abril": 4, "mayo": 5, "junio": 6,
                  "julio": 7, "agosto": 8, "septiembre": 9, "setiembre": 9, "octubre": 10,
                  "noviembre": 11, "diciembre": 12}
SPANISH_MONTH_ABBREVIATIONS = {"ene": 1, "feb": 2, "mar": 3, "abr": 4, "may": 5, "jun": 6,
                               "jul": 7, "ago": 8, "sep": 9, "sept": 9, "set": 9, "oct": 10,
                               "nov": 11, "dic": 12}

# French.
FRENCH_UNITS = {"un": 1, "une": 1, "deux": 2, "trois": 3, "quatre": 4, "cinq": 5, "six": 6,
                "sept": 7, "huit": 8, "neuf": 9}
FRENCH_TEENS = {"dix": 10, "onze": 11, "douze": 12, "treize": 13, "quatorze": 14, "quinze": 15,
                "seize": 16}
FRENCH_TENS = {"vingt": 20, "vingts": 20, "trente": 30, "quarante": 40, "cinquante": 50,
               "soixante": 60, "septante": 70, "huitante": 80, "octante": 80, "nonante": 90}
FRENCH_SCALES = {"mille": 10**3, "mil": 10**3, "milles": 10**3, "million": 10**6,
                 "millions": 10**6, "milliard": 10**9, "milliards": 10**9, "billion": 10**12,
                 "billions": 10**12, "billiard": 10**15, "billiards": 10**15,
                 "trillion": 10**18, "trillions": 10**18}
FRENCH_ORDINAL_UNITS = {"premier": 1, "première": 1, "premiers": 1, "premières": 1,
                        "unième": 1, "second": 2, "seconde": 2, "seconds": 2, "secondes": 2,
                        "deuxième": 2, "troisième": 3, "quatrième": 4, "cinquième": 5,
                        "sixième": 6, "septième": 7, "huitième": 8, "neuvième": 9}
FRENCH_ORDINAL_TEENS = {"dixième": 10, "onzième": 11, "douzième": 12, "treizième": 13,
                        "quatorzième": 14, "quinzième": 15, "seizième": 16}
FRENCH_ORDINAL_TENS = {"vingtième": 20, "trentième": 30, "quarantième": 40,
                       "cinquantième": 50, "soixantième": 60, "septantième": 70,
                       "huitantième": 80, "octantième": 80, "nonantième": 90}
FRENCH_ORDINAL_SCALES = {"millième": 10**3, "millionième": 10**6, "milliardième": 10**9}
FRENCH_WORDS = _merge(
    _table("unit", FRENCH_UNITS), {"zéro": Part("zero", 0)},
    _table("teen", FRENCH_TEENS), _table("tens", FRENCH_TENS),
    {"cent": Part("hundred", 100), "cents": Part("hundred", 100)},
    _table("scale", FRENCH_SCALES),
    _table("unit", FRENCH_ORDINAL_UNITS, ordinal=True),
    _table("teen", FRENCH_ORDINAL_TEENS, ordinal=True),
    _table("tens", FRENCH_ORDINAL_TENS, ordinal=True),
    {"centième": Part("hundred", 100, ordinal=True)},
    _table("scale", FRENCH_ORDINAL_SCALES, ordinal=True),
    _table("unit", _plural({k: v for k, v in FRENCH_ORDINAL_UNITS.items()
                            if k.endswith("ième")}), ordinal=True, denominator=True),
    _table("teen", _plural(FRENCH_ORDINAL_TEENS), ordinal=True, denominator=True),
    _table("tens", _plural(FRENCH_ORDINAL_TENS), ordinal=True, denominator=True),
    {"centièmes": Part("hundred", 100, ordinal=True, denominator=True)},
    _table("scale", _plural(FRENCH_ORDINAL_SCALES), ordinal=True, denominator=True),
    _table("denominator", {"demi": 2, "demie": 2, "demis": 2, "demies": 2, "tiers": 3,
                           "quart": 4, "quarts": 4}),
    {"virgule": Part("decimal", 0), "point": Part("decimal", 0)},
)
FRENCH_ARTICLES = set()
FRENCH_AND = {"et"}
FRENCH_TIME_UNITS = {"seconde", "secondes"}
FRENCH_UNIT_WORDS = {"par", "chaque", "une", "la"}
FRENCH_MONTHS = {"janvier": 1, "février": 2, "mars": 3, "avril": 4, "mai": 5, "juin": 6,
                 "juillet": 7, "août": 8, "septembre": 9, "octobre": 10, "novembre": 11,
                 "décembre": 12}
FRENCH_MONTH_ABBREVIATIONS = {"janv": 1, "févr": 2, "fév": 2, "avr": 4, "juil": 7, "sept": 9,
                              "oct": 10, "nov": 11, "déc": 12}


@dataclass(frozen=True)
class LatinLanguage:
    """One Latin-script language's number words."""
    words: dict
    articles: set
    conjunctions: set
    time_units: set
    # Words after which a time unit is one ("per second").
    unit_words: set
    # Names of marks that start with a number word: the colon, "dos puntos", "deux-points".
    mark_names: tuple
    months: dict
    month_abbreviations: dict
    # Whether "mil", "mille" say a thousand without a count before them.
    bare_thousand: bool
    # Whether "dix" takes a unit after it (dix-sept) and 60 and 80 take 10-19 (soixante-dix).
    french_tens: bool
    # Words that add to the number before them: "and a half", "y media", "et quart", and that
    # take from it: "menos cuarto", "moins le quart". Each is a tuple of words and its amount.
    additions: tuple
    # Words before an hour that give its part ("half past nine"), as additions are.
    time_prefixes: tuple
    # Words between an hour and its addition: "neuf heures et demie".
    hour_words: set

    def joining_words(self):
        """The words that may stand inside one number or time: conjunctions, articles, an
        hour's word and the words of an addition ("past", "menos", "le" of "moins le quart")."""
        joining = set(self.conjunctions) | set(self.articles) | set(self.hour_words)
        for said, _ in self.additions + self.time_prefixes:
            joining.update(word for word in said if word not in self.words)
        return joining


# English times said with their part first: "half past nine", "a quarter to ten".
ENGLISH_TIME_PREFIXES = ((("half", "past"), (1, 2)), (("quarter", "past"), (1, 4)),
                         (("a", "quarter", "past"), (1, 4)), (("quarter", "to"), (-1, 4)),
                         (("a", "quarter", "to"), (-1, 4)))
ENGLISH = LatinLanguage(
    words=ENGLISH_WORDS, articles=ENGLISH_ARTICLES, conjunctions=ENGLISH_AND,
    time_units=ENGLISH_TIME_UNITS, unit_words=ENGLISH_UNIT_WORDS, mark_names=(),
    months=ENGLISH_MONTHS, month_abbreviations=ENGLISH_MONTH_ABBREVIATIONS,
    bare_thousand=False, french_tens=False,
    additions=((("and", "a", "half"), (1, 2)), (("and", "one", "half"), (1, 2)),
               (("and", "a", "quarter"), (1, 4)), (("and", "one", "quarter"), (1, 4)),
               (("and", "three", "quarters"), (3, 4))),
    time_prefixes=ENGLISH_TIME_PREFIXES, hour_words=set())
SPANISH = LatinLanguage(
    words=SPANISH_WORDS, articles=SPANISH_ARTICLES, conjunctions=SPANISH_AND,
    time_units=SPANISH_TIME_UNITS, unit_words=SPANISH_UNIT_WORDS,
    mark_names=(("dos", "puntos"),), months=SPANISH_MONTHS,
    month_abbreviations=SPANISH_MONTH_ABBREVIATIONS, bare_thousand=True, french_tens=False,
    additions=((("y", "media"), (1, 2)), (("y", "medio"), (1, 2)), (("y", "cuarto"), (1, 4)),
               (("menos", "cuarto"), (-1, 4)), (("y", "tres", "cuartos"), (3, 4))),
    time_prefixes=(), hour_words=set())
FRENCH = LatinLanguage(
    words=FRENCH_WORDS, articles=FRENCH_ARTICLES, conjunctions=FRENCH_AND,
    time_units=FRENCH_TIME_UNITS, unit_words=FRENCH_UNIT_WORDS,
    mark_names=(("deux", "points"),), months=FRENCH_MONTHS,
    month_abbreviations=FRENCH_MONTH_ABBREVIATIONS, bare_thousand=True, french_tens=True,
    additions=((("et", "demi"), (1, 2)), (("et", "demie"), (1, 2)), (("et", "quart"), (1, 4)),
               (("moins", "le", "quart"), (-1, 4)), (("moins", "quart"), (-1, 4)),
               (("et", "trois", "quarts"), (3, 4))),
    time_prefixes=(), hour_words={"heure", "heures", "h"})

# East Asian numerals. Each morpheme: its value and what it does: "digit", "zero" (a digit zero,
# or a place left empty inside a number), "small" (10, 100, 1000: times the digit before it),
# "large" (ten thousand and up: times the group before it), "point" (the decimal point, or the
# hour of a time in Mandarin), "fraction" (between a fraction's denominator and numerator),
# "hour", "half" and "minute" (the parts of a time), "ignore" (a mark that is no number: the
# percent's 百分之 is said before its number).


@dataclass(frozen=True)
class Morpheme:
    kind: str
    value: int = 0
    # A multiplier said with its count in one word: さんびゃく is 3 and 100.
    count: int = 0
    # A number said with its counter in one word ends the number: よじ, ついたち, はたち.
    ends: bool = False


# The percent, per mille and per ten thousand, said before their number.
PERCENT_MORPHEMES = ("百分之", "千分之", "万分之")
MANDARIN_MORPHEMES = {
    "零": Morpheme("zero"), "〇": Morpheme("zero"), "○": Morpheme("zero"),
    "一": Morpheme("digit", 1), "幺": Morpheme("digit", 1), "二": Morpheme("digit", 2),
    "两": Morpheme("digit", 2), "兩": Morpheme("digit", 2), "三": Morpheme("digit", 3),
    "四": Morpheme("digit", 4), "五": Morpheme("digit", 5), "六": Morpheme("digit", 6),
    "七": Morpheme("digit", 7), "八": Morpheme("digit", 8), "九": Morpheme("digit", 9),
    "十": Morpheme("small", 10), "百": Morpheme("small", 100), "千": Morpheme("small", 1000),
    "万": Morpheme("large", 10**4), "萬": Morpheme("large", 10**4),
    "亿": Morpheme("large", 10**8), "億": Morpheme("large", 10**8),
    "兆": Morpheme("large", 10**12), "京": Morpheme("large", 10**16),
    "点": Morpheme("point"), "點": Morpheme("point"), "分之": Morpheme("fraction"),
    **{percent: Morpheme("ignore") for percent in ("百分之", "千分之", "万分之")},
    # A time's half hour and minutes: 九点半, 十点零五分.
    "半": Morpheme("half"), "分": Morpheme("minute"),
    # Units whose names start with a numeral: 千赫 is kHz, not a thousand.
    **{unit: Morpheme("ignore") for unit in (
        "千赫", "千瓦", "千字节", "千位元组", "千兆字节", "千兆位", "兆赫", "兆字节", "兆位元组",
        "兆瓦", "兆位", "百分比", "百分点")},
}

# The kana of the Japanese readings: digits, multipliers with their sound changes (さんびゃく,
# ろっぴゃく, はっせん), the small-tsu forms before a counter (いっぽん, じゅっぷん), the words of
# native counting (ひとつ, ふたり, みっか) and the counters said with a changed number (よじ, くがつ).
# A counter's own kana are read as no number; the longest morpheme wins, so that the に of
# さんにん or the ご of じゅうごう is not heard as a digit.
JAPANESE_MORPHEMES = _merge(
    {"ゼロ": Morpheme("zero"), "れい": Morpheme("zero"), "まる": Morpheme("zero"),
     "〇": Morpheme("zero"), "零": Morpheme("zero")},
    {kana: Morpheme("digit", value) for kana, value in {
        "いち": 1, "に": 2, "さん": 3, "よん": 4, "ご": 5, "ろく": 6, "なな": 7, "はち": 8,
        "きゅう": 9, "いっ": 1, "ろっ": 6, "はっ": 8}.items()},
    {kanji: Morpheme("digit", value) for kanji, value in {
        "一": 1, "二": 2, "三": 3, "四": 4, "五": 5, "六": 6, "七": 7, "八": 8, "九": 9}.items()},
    {kana: Morpheme("small", value) for kana, value in {
        "じゅう": 10, "じゅっ": 10, "じっ": 10, "ひゃく": 100, "びゃく": 100, "ぴゃく": 100,
        "ひゃっ": 100, "びゃっ": 100, "ぴゃっ": 100, "せん": 1000, "ぜん": 1000,
        "十": 10, "百": 100, "千": 1000}.items()},
    {kana: Morpheme("large", value) for kana, value in {
        "まん": 10**4, "おく": 10**8, "ちょう": 10**12, "けい": 10**16, "万": 10**4,
        "億": 10**8, "兆": 10**12, "京": 10**16}.items()},
    # Numbers said with their counter or in native words, whole.
    {kana: Morpheme("digit", value, ends=True) for kana, value in {
        "ひとつ": 1, "ふたつ": 2, "みっつ": 3, "よっつ": 4, "いつつ": 5, "むっつ": 6,
        "ななつ": 7, "やっつ": 8, "ここのつ": 9, "とお": 10, "ひとり": 1, "ふたり": 2,
        "ついたち": 1, "ふつか": 2, "みっか": 3, "よっか": 4, "いつか": 5, "むいか": 6,
        "なのか": 7, "ようか": 8, "ここのか": 9, "とおか": 10, "はつか": 20, "はたち": 20,
        "ひととおり": 1, "ふたとおり": 2, "よじ": 4, "しちじ": 7, "くじ": 9, "れいじ": 0,
        "しがつ": 4, "しちがつ": 7, "くがつ": 9, "しちにち": 7, "くにち": 9, "よにん": 4,
        "よねん": 4, "よえん": 4}.items()},
    # A count that multiplies in one word: さんびゃく, はっせん, いっせん.
    {kana: Morpheme("small", value, count) for kana, (count, value) in {
        "さんびゃく": (3, 100), "ろっぴゃく": (6, 100), "はっぴゃく": (8, 100),
        "さんびゃっ": (3, 100), "ろっぴゃっ": (6, 100), "はっぴゃっ": (8, 100),
        "さんぜん": (3, 1000), "はっせん": (8, 1000), "いっせん": (1, 1000)}.items()},
    {kana: Morpheme("large", value, count) for kana, (count, value) in {
        "いっちょう": (1, 10**12), "はっちょう": (8, 10**12), "じゅっちょう": (10, 10**12),
        "いっけい": (1, 10**16), "はっけい": (8, 10**16), "じゅっけい": (10, 10**16)}.items()},
    {"てん": Morpheme("point"), "点": Morpheme("point"), "ぶんの": Morpheme("fraction"),
     "分の": Morpheme("fraction")},
    # A time's hour and half hour: いちじはん.
    {"じ": Morpheme("hour"), "はん": Morpheme("half")},
    # Counters and words whose kana start as a digit's or a multiplier's do (人, 日, 号, 通り,
    # 番線, 日中, 午前, 午後), heard as no number.
    {kana: Morpheme("ignore") for kana in (
        "にん", "にち", "ごう", "とおり", "ばんせん", "ごうせん", "ばんめ", "にちじゅう",
        "ねんじゅう", "ごぜん", "ちょうめ")},
    # A block of a town, 丁目, after a number whose sound it changes.
    {"いっちょうめ": Morpheme("digit", 1, ends=True),
     "はっちょうめ": Morpheme("digit", 8, ends=True), "じゅっちょうめ": Morpheme("small", 10)},
)
# The afternoon, ごご, said before a time; its kana are also two fives ("にごご" is 255).
JAPANESE_AFTERNOON = ("ご", "ご")
# Times said with their hour in one word, which ごご may come before.
JAPANESE_HOURS = ("よじ", "しちじ", "くじ", "れいじ")
# Small kana, which start no word.
SMALL_KANA = "ぁぃぅぇぉゃゅょっゎァィゥェォャュョッヮ"
