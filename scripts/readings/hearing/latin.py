"""The numbers a listener hears in English, Spanish or French words: number words joined as a
speaker joins them ("twenty-one", "mil doscientos", "quatre-vingt-dix-sept"), with the words
that make a number of a fraction, a decimal or a time ("three quarters", "diez y media", "half
past nine"). The words around a text's digits are heard so too, a written number (a literal
token) starting a number that words continue ("2 million").
"""

from fractions import Fraction

from cardinal import Cardinal
from values import Month, Number, one_digit
import words


class LatinHearing:
    """The numbers of words in English, Spanish or French."""

    def __init__(self, language):
        self.language = language
        self.english = language is words.ENGLISH

    def part(self, token):
        if token is None or token.kind != "word":
            return None
        word = token.text.lower()
        found = self.language.words.get(word)
        if found is None and self.language is words.SPANISH:
            found = self._spanish_avo(word)
        return found

    def _spanish_avo(self, word):
        """A denominator in -avo: its stem a cardinal ("onceavo", "treintavo", "veinteavo"),
        or tens, i and a unit in one word ("setentaidosavo")."""
        if word in words.SPANISH_NOT_DENOMINATORS:
            return None
        for ending in words.SPANISH_DENOMINATOR_ENDINGS:
            if word.endswith(ending) and len(word) > len(ending) + 2:
                stem = word[:-len(ending)]
                value = self._spanish_cardinal_word(stem)
                if value is None and "ai" in stem:
                    tens, _, unit = stem.partition("ai")
                    tens_value = self._spanish_cardinal_word(tens + "a")
                    unit_value = self._spanish_cardinal_word(unit)
                    if tens_value and unit_value and tens_value >= 30 and unit_value < 10:
                        value = tens_value + unit_value
                if value is not None:
                    return words.Part("denominator", value)
        return None

    def _spanish_cardinal_word(self, stem):
        for cardinal in (stem, stem + "a", stem + "e", stem + "o"):
            found = self.language.words.get(cardinal)
            if found is not None and not found.ordinal and found.kind in (
                    "unit", "teen", "tens", "tensunit", "hundreds", "hundred"):
                return found.value
        return None

    def month(self, token):
        """The month a word names, in full or cut short ("Jan" a reader left in a date), or
        None; English months are capitalised, and a number word names none."""
        if token is None or token.kind != "word":
            return None
        word = token.text if self.english else token.text.lower()
        if word in self.language.words:
            return None  # "sept" is seven before September
        return self.language.months.get(word, self.language.month_abbreviations.get(word))

    def numbers(self, tokens):
        """The numbers heard in the tokens, in order; a literal no word continues stands as its
        written item."""
        heard = []
        index = 0
        end = None  # where the last number ended
        digits = 0  # how many numbers said as one digit each end there, one after another
        while index < len(tokens):
            # A decimal word right after a number that took none parts numbers said one after
            # another ("ten point one point two"), and so it does after digits said one by one
            # ("uno nueve dos punto uno seis ocho"); the number after it takes no decimals.
            part = self.part(tokens[index])
            if index == end and part is not None and part.kind == "decimal":
                index += 1
                end, digits = index, 2
                continue
            found = self.number_at(tokens, index, decimal=index != end or digits < 2)
            if found is None:
                if tokens[index].kind == "literal":
                    heard.append(tokens[index].item)
                    index = self._after_time_unit(tokens, index + 1)
                    end, digits = index, 0
                    continue
                index += 1
                continue
            number, after = found
            digits = digits + 1 if index == end and one_digit(number) else int(one_digit(number))
            heard.append(number)
            index = end = after
        return heard

    def _after_time_unit(self, tokens, index):
        """Past the word after a number that names a unit of time ("1 second"), if any."""
        following = self._at(tokens, index)
        if following is not None and self._is_one_of(following, self.language.time_units):
            return index + 1
        return index

    def number_at(self, tokens, index, decimal=True):
        """The number that starts at tokens[index] and the index after it, or None; a decimal
        point after it only where decimal is true."""
        found = self._time_before_hour(tokens, index)
        if found is not None:
            return found
        month = self.month(tokens[index])
        if month is not None:
            return Number((Month(month),)), index + 1
        if (index > 0 and self._is_one_of(tokens[index], self.language.time_units)
                and (self._is_one_of(tokens[index - 1], self.language.unit_words)
                     or tokens[index - 1].text == "/")):
            return None
        for name in self.language.mark_names:
            if all(self._word_is(tokens, index + k, w) for k, w in enumerate(name)):
                return None
        part = self.part(tokens[index])
        if part is not None and part.kind == "decimal":
            digits, after = self._decimal_digits(tokens, index + 1)
            if digits is None:
                return None
            return Number((Fraction("0." + digits),)), after
        if part is not None and part.kind == "denominator":
            return Number((Fraction(1, part.value),)), index + 1
        if (tokens[index].kind == "word" and tokens[index].text.lower() in self.language.articles):
            following = self.part(self._at(tokens, index + 1))
            if following is not None and following.kind == "denominator":
                return Number((Fraction(1, following.value),)), index + 2
        return self._cardinal_at(tokens, index, decimal)

    @staticmethod
    def _at(tokens, index):
        return tokens[index] if index < len(tokens) else None

    def _time_before_hour(self, tokens, index):
        """"half past nine", "a quarter to ten": the hour and its part."""
        for said, (numerator, denominator) in self.language.time_prefixes:
            end = index + len(said)
            if self._word_is(tokens, index, said[0]) and all(
                    self._word_is(tokens, index + k, w) for k, w in enumerate(said)):
                found = self._cardinal_at(tokens, end)
                if found is not None and len(found[0].values) == 1:
                    hour, after = found
                    return Number((hour.values[0] + Fraction(numerator, denominator),)), after
        return None

    @staticmethod
    def _is_one_of(token, chosen):
        return token.kind == "word" and token.text.lower() in chosen

    def _word_is(self, tokens, index, word):
        token = self._at(tokens, index)
        return token is not None and token.kind == "word" and token.text.lower() == word

    def _cardinal_at(self, tokens, index, decimal=True):
        cardinal, ordinal, after = self._cardinal_words(tokens, index)
        if cardinal is None:
            return None
        value = cardinal.value()
        literal_alone = "L" in cardinal.parts and cardinal.words == 0
        if ordinal is not None:
            # "one hundredth", "three thousandths": an ordinal of a hundred or more with a count
            # before it is also a fraction; "thirty second" may be thirty and a unit of time.
            values = (value,)
            if ordinal.kind in ("hundred", "scale") and cardinal.last_unit:
                values = (value, Fraction(cardinal.last_unit, ordinal.value))
            elif (tokens[after - 1].text.lower() in self.language.time_units
                  and cardinal.words > 1):
                values = (value, value - ordinal.value)
            return Number(values, str(value) if value.denominator == 1 else None), after
        number = None
        # A decimal: "three point one four", "tres coma catorce".
        next_part = self.part(self._at(tokens, after))
        if (decimal and not literal_alone and next_part is not None
                and next_part.kind == "decimal" and value.denominator == 1):
            digits, decimal_end = self._decimal_digits(tokens, after + 1)
            if digits is not None:
                value = value + Fraction("0." + digits)
                after = decimal_end
                scale = self.part(self._at(tokens, after))
                if scale is not None and scale.kind == "scale" and not scale.ordinal:
                    value *= scale.value
                    after += 1
                number = Number((value,))
        if number is None:
            # "two and a half", "diez y media", "neuf heures et demie".
            addition = self._addition(tokens, after)
            if addition is not None:
                amount, after = addition
                number = Number((value + amount,))
        if number is None:
            # A fraction: a cardinal and a lower part ("three quarters", "sept trentièmes", "one
            # two thousandth").
            lower = self._lower_part(tokens, after, value) if value.denominator == 1 and \
                value != 0 else None
            if lower is not None:
                denominator, after = lower
                number = Number((value / denominator,))
        if number is None:
            if literal_alone:
                return None
            digits = str(value) if value.denominator == 1 and "L" not in cardinal.parts else None
            number = Number((value,), digits)
        # "one second", "un segundo": time, not an ordinal.
        return number, self._after_time_unit(tokens, after)

    def _lower_part(self, tokens, index, numerator):
        """The denominator said at index after a numerator, and the index after it: any after
        one ("one third", "un quart", "one two thousandth"), a plural after more ("three
        quarters", "sept trentièmes", "nine thirty-seconds")."""
        part = self.part(self._at(tokens, index))
        if part is None:
            return None
        if part.kind == "denominator":
            denominator, after = part.value, index + 1
        else:
            cardinal, ordinal, after = self._cardinal_words(tokens, index, lower_part=True)
            if cardinal is None or ordinal is None or cardinal.value() <= 2:
                return None
            denominator = cardinal.value()
        if numerator != 1 and not tokens[after - 1].text.lower().endswith("s"):
            return None
        return denominator, after

    def _addition(self, tokens, index):
        start = index
        while self._at(tokens, start) is not None and (
                tokens[start].kind == "word"
                and tokens[start].text.lower() in self.language.hour_words):
            start += 1
        for said, (numerator, denominator) in self.language.additions:
            if all(self._word_is(tokens, start + k, w) for k, w in enumerate(said)):
                return Fraction(numerator, denominator), start + len(said)
        return None

    def _decimal_digits(self, tokens, index):
        """The digits said after a decimal point: digit words one by one ("point one four"),
        or one cardinal ("coma catorce", "point one hundred sixty-eight"); a digit that a
        hundred or a scale follows starts the next number ("point one eight one seven
        hundred")."""
        cardinal, ordinal, after = self._cardinal_words(tokens, index)
        if cardinal is not None and (ordinal is not None or "L" in cardinal.parts
                                     or cardinal.last_scale is not None):
            cardinal = None
        if cardinal is not None and cardinal.words > 1 and "Z" not in cardinal.parts:
            return str(cardinal.value()), after
        digits = ""
        while True:
            part = self.part(self._at(tokens, index))
            if part is None or part.ordinal or part.kind not in ("unit", "zero") or \
                    not tokens[index].changed:
                break
            # A digit a hundred or a decimal point follows starts the next number ("point one
            # eight one seven hundred", "un virgule zéro un virgule zéro").
            following = self.part(self._at(tokens, index + 1))
            if digits and following is not None and following.kind in ("hundred", "decimal"):
                break
            digits += str(part.value)
            index += 1
        if not digits and cardinal is not None:
            return str(cardinal.value()), after
        return (digits, index) if digits else (None, index)

    def _cardinal_words(self, tokens, index, lower_part=False):
        """The longest cardinal (or ordinal, which ends it) at index: the cardinal, its last
        word's part if that was an ordinal, and the index after it. Words a listener would hear
        as the start of the next number are left to it: "ten thousand nine thousand" is 10000
        and 9000…, "two thousand and twenty sixty-nine" 2000 and 2069. As a fraction's lower
        part, "thirty seconds" is 32nds."""
        cardinal = Cardinal(self.language)
        ordinal = None
        position = index
        # The cardinal as it stood before each word taken, to go back to.
        before = {}
        group_start = tail_start = joined_at = unit_start = None
        while position < len(tokens):
            token = tokens[position]
            if token.kind == "literal":
                if cardinal.parts or cardinal.total or token.value is None:
                    break
                cardinal.group = token.value
                cardinal.parts = {"L"}
                position += 1
                continue
            if (token.kind == "mark" and token.text == "," and cardinal.chunks
                    and not cardinal.parts and not cardinal.group
                    and self._continues(self.part(self._at(tokens, position + 1)))):
                # A comma a reader put after a scale ("four thousand, ninety-six") leaves
                # one number.
                position += 1
                continue
            if token.kind != "word":
                break
            word = token.text.lower()
            if self.english and position > index and self._name_after_number(tokens, position):
                break
            if not cardinal.parts and not cardinal.total and word in self.language.articles:
                following = self.part(self._at(tokens, position + 1))
                if following is not None and following.kind in ("hundred", "scale"):
                    cardinal.group, cardinal.parts, cardinal.last_unit = Fraction(1), {"U"}, 1
                    position += 1
                    continue
                break
            if word in self.language.conjunctions and (cardinal.parts or cardinal.total):
                if cardinal.joins(self.part(self._at(tokens, position + 1))):
                    before[position] = cardinal.copy()
                    joined_at = position
                    position += 1
                    continue
                break
            part = self.part(token)
            if lower_part and self.english and word == "seconds" and cardinal.parts == {"T"}:
                part = words.Part("unit", 2, ordinal=True)
            if part is None or part.kind in ("decimal", "denominator"):
                break
            if ordinal is not None:
                # Spanish compound ordinals: "vigésimo primero", "décimo tercero".
                if not (part.ordinal and part.value < ordinal.value and ordinal.value >= 10):
                    break
            elif not cardinal.accepts(part):
                back = None
                if part.kind == "scale" and cardinal.total and group_start is not None:
                    back = group_start
                elif part.kind == "hundred" and "H" in cardinal.parts and tail_start is not None:
                    back = tail_start
                elif (self.language.french_tens and part.kind == "tens" and part.value == 20
                      and cardinal.last_unit == 4 and unit_start is not None):
                    # "quarante quatre-vingts": the four counts the twenties after it.
                    back = unit_start
                if back is not None and back in before:
                    cardinal, position = before[back], back
                break
            before[position] = cardinal.copy()
            unit_start = position if part.kind == "unit" else None
            if part.kind == "scale":
                group_start = tail_start = None
            elif part.kind in ("hundred", "hundreds"):
                tail_start = None
            elif part.kind != "zero":
                if group_start is None and cardinal.last_scale is not None:
                    group_start = position
                if tail_start is None and "H" in cardinal.parts:
                    tail_start = position
            cardinal.add(part)
            cardinal.words += 1
            position += 1
            if part.kind == "zero":
                following = self.part(self._at(tokens, position))
                if following is None or following.kind != "hundred":
                    break
            if part.ordinal:
                ordinal = part
                if self.language is not words.SPANISH:
                    break
        # "two thousand and twenty sixty-nine": the words after "and" start the next number.
        if (self.english and joined_at is not None and ordinal is None
                and self._continues(self.part(self._at(tokens, position)))):
            cardinal, position = before[joined_at], joined_at
        if position == index or (not cardinal.parts and not cardinal.total
                                 and cardinal.last_scale is None and cardinal.words == 0):
            return None, None, index
        return cardinal, ordinal, position

    @staticmethod
    def _continues(part):
        return part is not None and not part.ordinal and part.kind in (
            "unit", "teen", "tens", "tensunit")

    def _name_after_number(self, tokens, position):
        """Whether a capitalised word follows a number's lowercase words or digits: a name
        ("two hundred fifty Fifth Avenue"), not more of the number."""
        token, previous = tokens[position], tokens[position - 1]
        if not token.text[:1].isupper():
            return False
        return previous.kind == "literal" or previous.text[:1].islower()
