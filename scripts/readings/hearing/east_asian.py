"""The numbers a listener hears in Mandarin Hanzi numerals ("两千零二十一", "三点一四", "四分之三")
and in Japanese kana and kanji with the sound changes of counters ("さんびゃく", "いっぽん",
"はっせん", "ついたち"). The numerals around a text's digits are heard so too, a written number
(a literal token) starting a number that numerals continue ("3万", "1億2000万").
"""

from fractions import Fraction

from values import Month, Number, integer, one_digit
import words


class EastAsianHearing:
    """The numbers of Hanzi numerals (Mandarin) or of kana and kanji (Japanese)."""

    def __init__(self, morphemes):
        self.morphemes = morphemes
        self.longest = max(len(key) for key in morphemes)
        self.months = {name.lower(): number for name, number in {
            **words.ENGLISH.months, **words.ENGLISH.month_abbreviations}.items()}

    def morpheme_at(self, text, index):
        """The longest morpheme that starts at text[index] and leaves no small kana after it
        (じゅうにちょう is じゅう, に and ちょう, not にち), or None."""
        for length in range(min(self.longest, len(text) - index), 0, -1):
            end = index + length
            if text[index:end] in self.morphemes and (
                    end == len(text) or text[end] not in words.SMALL_KANA):
                return text[index:end]
        return None

    def numbers(self, tokens):
        """The numbers heard in the tokens, in order; a literal no numeral continues stands as
        its written item."""
        heard = []
        index = 0
        end = None
        digits = 0
        while index < len(tokens):
            # A point right after a number that took none parts numbers said one after another
            # (二点零点五), and so it does after digits said one by one (一九二点一六八).
            if index == end and self._kind(tokens, index) == "point":
                index += 1
                end, digits = index, 2
                continue
            if self._afternoon(tokens, index):
                index += len(words.JAPANESE_AFTERNOON)
                continue
            found = self._number_at(tokens, index, decimal=index != end or digits < 2)
            if found is None:
                if tokens[index].kind == "literal":
                    heard.append(tokens[index].item)
                    end, digits = index + 1, 0
                elif tokens[index].kind == "word" and tokens[index].text.lower() in self.months:
                    # A month's name left in Latin letters ("じゅう-Oct-きゅうじゅうよん").
                    heard.append(Number((Month(self.months[tokens[index].text.lower()]),)))
                index += 1
                continue
            numbers, after = found
            one = len(numbers) == 1 and one_digit(numbers[0])
            digits = digits + 1 if index == end and one else int(one)
            heard.extend(numbers)
            index = end = after
        return heard

    def _afternoon(self, tokens, index):
        """Whether ごご stands at index before a time: an hour said in one word (ごごよじ) or a
        number and じ (ごごはちじ)."""
        said = words.JAPANESE_AFTERNOON
        if tuple(token.text for token in tokens[index:index + len(said)]) != said:
            return False
        after = index + len(said)
        if after < len(tokens) and tokens[after].text in words.JAPANESE_HOURS:
            return True
        found = self._integer_at(tokens, after)
        return found is not None and self._kind(tokens, found[1]) == "hour"

    def _kind(self, tokens, index):
        return self.kind_of(tokens[index]) if index < len(tokens) else None

    def kind_of(self, token):
        """What a token's morpheme does, or None for no numeral."""
        morpheme = self.morphemes.get(token.text) if token.kind == "word" else None
        return morpheme.kind if morpheme is not None else None

    def _integer_at(self, tokens, index):
        """The integer said at tokens[index] (numerals, or a written number they continue) and
        the index after it, or None."""
        total, section, pending = Fraction(0), Fraction(0), None
        last_small, last_large = None, None
        started, literal = False, False
        position = index
        while position < len(tokens):
            token = tokens[position]
            if token.kind == "literal":
                # A written number starts a number, or follows a large unit ("1億2000万").
                after_large = (last_large is not None and pending is None and not section
                               and token.value is not None and token.value < 10**4)
                if token.value is None or (started and not after_large):
                    break
                pending, literal = token.value, not started
                started = True
                position += 1
                continue
            morpheme = self.morphemes.get(token.text) if token.kind == "word" else None
            kind = morpheme.kind if morpheme is not None else None
            if kind == "digit":
                if pending is not None:
                    break
                pending = Fraction(morpheme.value)
            elif kind == "zero":
                if not started:
                    return Fraction(0), position + 1, False
                # A zero inside a number holds an empty place (一百零八); after a digit it is
                # the next digit said alone (二零二四).
                if pending is not None:
                    break
            elif kind == "small":
                if morpheme.count and pending is not None:
                    break
                if last_small is not None and morpheme.value >= last_small:
                    break
                count = morpheme.count or (pending if pending is not None else 1)
                section += count * morpheme.value
                pending, last_small = None, morpheme.value
            elif kind == "large":
                amount = section + (pending or 0) + morpheme.count
                if amount == 0 or (last_large is not None and morpheme.value >= last_large):
                    break
                total += amount * morpheme.value
                section, pending, last_small, last_large = Fraction(0), None, None, morpheme.value
                # A blank after a large unit, before the smaller rest ("いちおく にせんまん").
                rest = self._integer_at(tokens, position + 2) if self._is_blank(
                    tokens, position + 1) else None
                if rest is not None and not rest[2] and 0 < rest[0] < morpheme.value:
                    return total + rest[0], rest[1], False
            else:
                break
            started = True
            position += 1
            if morpheme.ends:
                break
        if not started:
            return None
        return total + section + (pending or 0), position, literal and position == index + 1

    @staticmethod
    def _is_blank(tokens, index):
        return index < len(tokens) and tokens[index].kind == "blank"

    def _number_at(self, tokens, index, decimal=True):
        """The numbers that start at tokens[index] (a time said with its minutes is two) and the
        index after them, or None."""
        found = self._integer_at(tokens, index)
        if found is None:
            return None
        value, position, literal_alone = found
        if literal_alone:
            return None
        kind = self._kind(tokens, position)
        if kind == "hour" and self._kind(tokens, position + 1) == "half":
            return [Number((value + Fraction(1, 2),))], position + 2
        if kind != "point" or value.denominator != 1:
            return [integer(value) if value.denominator == 1 else Number((value,))], position
        # After a point: the minutes of a time (十点零五分, 九点半), a decimal's digits
        # (三点一四), or nothing (九点, さんてん).
        after = position + 1
        if self._kind(tokens, after) == "half":
            return [Number((value + Fraction(1, 2),))], after + 1
        minutes_start = after + (self._kind(tokens, after) == "zero")
        minutes = self._integer_at(tokens, minutes_start)
        if minutes is not None and self._kind(tokens, minutes[1]) == "minute":
            return [integer(value), integer(minutes[0])], minutes[1] + 1
        if not decimal:
            return [integer(value)], position
        digits, after = self._decimals(tokens, after)
        if not digits:
            return [integer(value)], position + 1
        decimal_value = value + Fraction("0." + digits)
        # 一点二万: the decimal times a large unit.
        large = self.morphemes.get(tokens[after].text) if after < len(tokens) else None
        if large is not None and large.kind == "large" and not large.count:
            decimal_value *= large.value
            after += 1
        return [Number((decimal_value,))], after

    def _decimals(self, tokens, index):
        """The decimals said from index on, and the index after them: digits one by one
        (三点一四), or a number said whole (二点三十, a version's part); none where the words
        are the text's own (the particle of "2.3に")."""
        digits, end = "", index
        while self._kind(tokens, end) in ("digit", "zero") and tokens[end].changed:
            morpheme = self.morphemes[tokens[end].text]
            if morpheme.value > 9 or morpheme.ends or (digits and self._kind(
                    tokens, end + 1) in ("small", "large")):
                break
            digits += str(morpheme.value)
            end += 1
        if (not digits or self._kind(tokens, end) == "small") and index < len(tokens) and \
                tokens[index].changed:
            whole = self._integer_at(tokens, index)
            if whole is not None and whole[0] and not whole[2]:
                return str(whole[0]), whole[1]
        return digits, end
