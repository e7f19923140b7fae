"""The parts of a line the reading changed: where its written numbers became words.

The text and its reading are cut into the same kind of tokens (written numbers, words, East
Asian numerals and kana by their longest morpheme, single marks) and compared; the tokens that
differ, with the number words that stand right beside them unchanged ("2 million" read "two
million"), are the changed runs. Only those are heard back, so that a text's own words ("one of
them", 一样, さん of a name) weigh on neither side.
"""

from dataclasses import replace
from difflib import SequenceMatcher
import re
import unicodedata

from hearings import HEARINGS
from latin import LatinHearing
from values import Token
import words
import written

# The East Asian numerals a changed run takes in beside it: the multipliers of "1万" read
# "一万"; not a digit, which is as often a particle or a name's kana (the に of "2.3に").
NUMBER_KINDS_EAST_ASIAN = {"small", "large"}


LATIN_LETTERS = re.compile(r"[A-Za-zÀ-ÿ]+")


def cleaned(text):
    """The text without combining marks (an underline or a strike through a digit, a keycap)
    and with the marks between digits in one form each."""
    if text.isascii():
        return text
    kept = "".join(c for c in text if unicodedata.category(c) not in ("Mn", "Me")
                   and not 0xFE00 <= ord(c) <= 0xFE0F)
    return kept.translate(written.SAME_MARKS)


class Tokenizer:
    """Cuts a text of one language into tokens; written numbers become literal tokens with
    their Written item."""

    def __init__(self, language):
        self.language = language
        self.hearing = HEARINGS[language]
        self.east_asian = not isinstance(self.hearing, LatinHearing)
        self.chain = written.chain_pattern(language)
        self.cut = {}
        self.joining_words = set() if self.east_asian else \
            self.hearing.language.joining_words()
        own = {} if self.east_asian else self.hearing.language.month_abbreviations
        self.months = {name.lower(): number for name, number in
                       {**words.ENGLISH.month_abbreviations, **own}.items()}
        names = "|".join(sorted(self.months, key=len, reverse=True))
        self.month_names = re.compile(
            rf"(?<![A-Za-z])(?:{names})(?=([-/.])\d{{1,2}}\1\d{{2,4}}(?!\d))"
            rf"|(?<=(?<!\d)\d[-/.])(?:{names})(?=[-/.]\d{{2,4}}(?!\d))"
            rf"|(?<=(?<!\d)\d\d[-/.])(?:{names})(?=[-/.]\d{{2,4}}(?!\d))",
            re.IGNORECASE)

    def tokens(self, text):
        """The tokens of the text: blanks part East Asian numbers and are kept as such. A text
        read on several routes is cut once."""
        found = self.cut.get(text)
        if found is None:
            found = self.cut[text] = self._tokens(text)
        return found

    def _tokens(self, text):
        text = self.months_as_numbers(cleaned(text))
        found = []
        index = 0
        while index < len(text):
            character = text[index]
            if character.isspace():
                # In East Asian text a blank parts two numbers ("ろくまん ろくまん").
                if self.east_asian and found and found[-1].kind != "blank":
                    found.append(Token(" ", "blank"))
                index += 1
                continue
            match = self.chain.match(text, index) if character.isdigit() or \
                character == "." else None
            # A point before digits may start a decimal ("$.30", ".5"), but not after a digit
            # or another point ("1.2", "100..499").
            if match and match.group("point") and index > 0 and text[index - 1] in ".0123456789":
                found.append(Token(character, "mark"))
                index += 1
                continue
            if match and (index == 0 or not text[index - 1].isdigit()):
                for item in written.items_of_chain(match, self.language):
                    found.append(Token(item.text, "literal", item.value(), item))
                index = match.end()
                continue
            # A hyphen before a letter joins the words of one number ("quatre-vingt-dix",
            # "100-million", "one hundred -million").
            if (character == "-" and not self.east_asian and index + 1 < len(text)
                    and text[index + 1].isalpha()):
                index += 1
                continue
            item = None if character.isascii() and character != "%" else \
                written.character_item(character)
            if item is not None:
                found.append(Token(character, "literal", item.value(), item))
                index += 1
                continue
            if self.east_asian:
                morpheme = self.hearing.morpheme_at(text, index)
                if morpheme is not None:
                    index += len(morpheme)
                    # 一百分之一 is a hundredth: after a digit, 百分之 is 百 and 分之.
                    if (morpheme in words.PERCENT_MORPHEMES and found
                            and self.hearing.kind_of(found[-1]) == "digit"):
                        found.append(Token(morpheme[0], "word"))
                        morpheme = morpheme[1:]
                    found.append(Token(morpheme, "word"))
                    continue
                word = LATIN_LETTERS.match(text, index)
                if word:
                    found.append(Token(word.group(0), "word"))
                    index = word.end()
                    continue
            elif character.isalpha():
                end = index + 1
                while end < len(text) and text[end].isalpha():
                    end += 1
                found.append(Token(text[index:end], "word"))
                index = end
                continue
            found.append(Token(character, "mark"))
            index += 1
        return found

    def months_as_numbers(self, text):
        """A month's name cut short in a date of digits ("Jan-05-2024", "15-ene-2024") as the
        number of its month, so that the date is read as one."""
        return self.month_names.sub(
            lambda match: "%02d" % self.months[match.group(0).lower()], text)

    def is_number_word(self, token):
        """A number word, which a changed run takes in when it stands beside one; not a
        decimal point's word ("a point 200 feet high")."""
        if token.kind != "word":
            return False
        if self.east_asian:
            morpheme = self.hearing.morphemes.get(token.text)
            return morpheme is not None and morpheme.kind in NUMBER_KINDS_EAST_ASIAN
        part = self.hearing.part(token)
        return (part is not None and part.kind != "decimal"
                or self.hearing.month(token) is not None)

    def is_joining_word(self, token):
        """A word that joins number words when both sides of it changed: "and", "y", "et",
        "a" (a quarter), "heures" (neuf heures et demie), "past", "to", "le" (moins le quart)."""
        return (token.kind == "word" and not self.east_asian
                and token.text.lower() in self.joining_words)

    def is_joining_mark(self, token):
        """A comma between two changed runs, which a reader may have put inside a number
        ("thirty-six thousand, eight hundred sixty-four") where the text had one beside it."""
        return token.kind == "mark" and token.text == "," and not self.east_asian


def changed_runs(tokenizer, text, reading):
    """The written side's and the heard side's tokens of the changed runs, a break token
    between two runs."""
    before = tokenizer.tokens(text)
    after = tokenizer.tokens(reading)
    matcher = SequenceMatcher(None, [t.text.casefold() for t in before],
                              [t.text.casefold() for t in after], autojunk=False)
    changed_before = [False] * len(before)
    changed_after = [False] * len(after)
    pairs = []
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            pairs.extend(zip(range(i1, i2), range(j1, j2)))
        else:
            changed_before[i1:i2] = [True] * (i2 - i1)
            changed_after[j1:j2] = [True] * (j2 - j1)

    def beside(flags, index, both):
        left = index > 0 and flags[index - 1]
        right = index + 1 < len(flags) and flags[index + 1]
        return left and right if both else left or right

    # Unchanged tokens join the changed runs beside them: a number word beside one ("two
    # million"), a joining word or a comma between two ("one and a half").
    grown_before, grown_after = set(), set()
    grown = True
    while grown:
        grown = False
        for i, j in pairs:
            if changed_before[i]:
                continue
            token = before[i]
            number = tokenizer.is_number_word(token)
            if not number and not tokenizer.is_joining_word(token) and \
                    not tokenizer.is_joining_mark(token):
                continue
            near = beside(changed_before, i, not number) or beside(changed_after, j, not number)
            if near:
                changed_before[i] = changed_after[j] = True
                grown_before.add(i)
                grown_after.add(j)
                grown = True
    return (_runs(before, changed_before, grown_before),
            _runs(after, changed_after, grown_after))


def _runs(tokens, changed, grown):
    kept = []
    for index, token in enumerate(tokens):
        if not changed[index]:
            continue
        if kept and not changed[index - 1]:
            kept.append(Token("", "break"))
        kept.append(replace(token, changed=False) if index in grown else token)
    return kept
