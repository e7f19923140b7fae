#!/usr/bin/env python3
"""Makes the body of real text that scripts/readings-diff.sh reads through the front ends.

    corpus.py OUTPUT-FOLDER LANGUAGE=SOURCE-FOLDER...

Each source folder is an unpacked package: the Brown corpus (its tagged sentences), Debian's
translated manuals (HTML), manual pages (troff, compressed) or fortune files. Their text is taken
out of its markup and cut into sentences; the sentences of a language that hold a digit, a Roman
numeral or a number mark are kept, once each, at most LINES_PER_LANGUAGE of them chosen by a hash
of their text (so the choice is the same on every machine), and written to
OUTPUT-FOLDER/LANGUAGE.txt, one a line, sorted.

For timing the readers a line per call, OUTPUT-FOLDER/timing/LANGUAGE.numbers.txt holds
TIMED_LINES of those lines and OUTPUT-FOLDER/timing/LANGUAGE.prose.txt as many of the
language's sentences that hold none, each chosen by the hash of its text too, sorted.
"""

import gzip
import hashlib
import html.parser
import os
import re
import sys
import unicodedata

LINES_PER_LANGUAGE = 60000
TIMED_LINES = 3000
# Shorter is a word or a code, longer a paragraph that sentence ends did not cut.
SHORTEST_LINE, LONGEST_LINE = 8, 400

# Number marks beside the digits: signs a reader words (percent, per mille, degree, ordinal
# indicators, numero) besides every currency sign, vulgar fraction, superscript, circled or
# Roman numeral character, which their Unicode category gives.
NUMBER_MARKS = set("%‰‱°ºª№")
NUMBER_CATEGORIES = {"Nd", "Nl", "No", "Sc"}
# A word of Roman numeral capitals that is a well-formed numeral; "I" alone is the English
# pronoun far more often than one.
ROMAN_NUMERAL = re.compile(
    r"(?<![\w'])(?=[MDCLXVI]{2,}\b|[VXLCDM]\b)"
    r"M{0,3}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})(?![\w'])")


def holds_number(line):
    if ROMAN_NUMERAL.search(line):
        return True
    return any(c in NUMBER_MARKS or unicodedata.category(c) in NUMBER_CATEGORIES for c in line)


# Sentence ends: after . ! ? … and a closing quote or bracket, before a blank and what can start
# a sentence; after an East Asian full stop, exclamation or question mark wherever it stands.
LATIN_SENTENCE_END = re.compile(r"(?<=[.!?…])([\"'”»)]*)\s+(?=[\"'“«¿¡(\[]*[A-ZÀ-ÖØ-Þ0-9])")
CJK_SENTENCE_END = re.compile(r"(?<=[。！？])([」』）”]*)")
# The blank a line break left between two East Asian characters, which their text never has.
CJK_LINE_JOIN = re.compile(r"(?<=[\u3000-\u9fff\uff00-\uffef]) (?=[\u3000-\u9fff\uff00-\uffef])")


def sentences(text, language):
    text = " ".join(text.split())
    if language in ("mandarin", "japanese"):
        text = CJK_LINE_JOIN.sub("", text)
        return [part.strip() for part in CJK_SENTENCE_END.sub("\\1\n", text).split("\n")]
    return [part.strip() for part in LATIN_SENTENCE_END.sub("\\1\n", text).split("\n")]


# Which language a line is in. The translated manuals keep untranslated paragraphs in English,
# and manual pages quote commands: a Spanish, French or English line must hold more of its
# language's commonest words that the other two lack than of either's; a Japanese line kana, a
# Mandarin line Han characters and no kana, and either at least as many of its characters as
# words in Latin letters.
COMMON_WORDS = {
    "english": set("the and of to is in for with this that are be by on it as not or".split()),
    "spanish": set("el los las y por con para una es se del al lo como más pero su sus".split()),
    "french": set("le les des et une est pour dans du sur pas au ne il ce qui sont avec".split()),
}
WORD = re.compile(r"[^\W\d_]+")
LATIN_WORD = re.compile(r"[A-Za-z]+")
KANA = re.compile(r"[\u3041-\u30ff]")
HAN = re.compile(r"[\u4e00-\u9fff]")


def in_language(line, language):
    if language in ("japanese", "mandarin"):
        kana, han = len(KANA.findall(line)), len(HAN.findall(line))
        own = kana + han if language == "japanese" else (han if kana == 0 else 0)
        return (kana > 0 or language == "mandarin") and own > 0 and \
            own >= len(LATIN_WORD.findall(line))
    words = [word.lower() for word in WORD.findall(line)]
    counts = {name: sum(word in common for word in words) for name, common in COMMON_WORDS.items()}
    own = counts.pop(language)
    return own > max(counts.values()) or (language == "english" and own == max(counts.values()))


class HtmlText(html.parser.HTMLParser):
    """The text of each block of an HTML page (paragraph, list item, cell, heading), without
    the preformatted blocks, which hold commands and listings rather than sentences."""

    BLOCKS = {"p", "li", "dt", "dd", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6", "title",
              "caption", "div", "blockquote", "br", "tr", "table",
              # Mallard's, in GNOME's help pages.
              "item", "desc", "section", "page", "note", "list", "terms", "tree", "subtitle"}
    SKIPPED = {"pre", "script", "style", "screen", "info"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks, self.current, self.skipping = [], [], 0

    def flush(self):
        if self.current:
            self.blocks.append("".join(self.current))
            self.current = []

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skipping += 1
        if tag in self.BLOCKS or tag in self.SKIPPED:
            self.flush()

    def handle_endtag(self, tag):
        if tag in self.BLOCKS or tag in self.SKIPPED:
            self.flush()
        if tag in self.SKIPPED and self.skipping:
            self.skipping -= 1

    def handle_data(self, data):
        if not self.skipping:
            self.current.append(data)


def html_blocks(path):
    parser = HtmlText()
    with open(path, encoding="utf-8", errors="replace") as page:
        parser.feed(page.read())
    parser.close()
    parser.flush()
    return parser.blocks


# troff's special characters that stand for something a reader reads; others are dropped.
TROFF_CHARACTERS = {
    "em": "—", "en": "–", "hy": "-", "aq": "'", "dq": '"', "lq": "“", "rq": "”", "oq": "‘",
    "cq": "’", "Fo": "«", "Fc": "»", "bu": "•", "mu": "×", "di": "÷", "de": "°", "+-": "±",
    "12": "½", "14": "¼", "34": "¾", "Po": "£", "Eu": "€", "eu": "€", "Ye": "¥", "ct": "¢",
    "Do": "$", "%0": "‰", "co": "©", "rg": "®", "tm": "™", "sc": "§", "ps": "¶", "ti": "~",
    "ha": "^", "rs": "\\", "sl": "/", "ba": "|", "lt": "<", "gt": ">", "<=": "≤", ">=": "≥",
    "!=": "≠", "->": "→", "<-": "←", "mc": "µ", "*m": "µ", "ss": "ß", "ga": "`", "aa": "´",
}
TROFF_ESCAPE = re.compile(
    r"\\(?:\((..)|\[([^\]]*)\]|f(?:\(..|\[[^\]]*\]|.)|s[-+]?(?:\(\d\d|\d)|"
    r"\*(?:\(..|\[[^\]]*\]|.)|n[-+]?(?:\(..|\[[^\]]*\]|.)|[kgw]?(?:'[^']*')|(.))")
TROFF_SIMPLE = {"-": "-", "e": "\\", "&": "", "0": " ", "~": " ", " ": " ", "|": "", "^": "",
                "c": "", "%": "", ":": "", ".": ".", "'": "´", "`": "`", "/": "", ",": "",
                "\\": "\\"}


def troff_character(match):
    name = match.group(1) or match.group(2)
    if name is not None:
        if name.startswith("u") and re.fullmatch(r"u[0-9A-Fa-f]{4,6}", name):
            return chr(int(name[1:], 16))
        return TROFF_CHARACTERS.get(name, "")
    simple = match.group(3)
    return TROFF_SIMPLE.get(simple, "") if simple is not None else ""


def troff_text(line):
    return TROFF_ESCAPE.sub(troff_character, line)


# Requests that end a filled paragraph; the font requests' words join the paragraph, and the
# heading requests' words make a block of their own.
TROFF_BREAKS = {"PP", "LP", "P", "TP", "TQ", "IP", "HP", "sp", "br", "RS", "RE", "SH", "SS",
                "bp", "ne", "in", "ti", "nf", "fi", "EX", "EE", "TS", "TE", "de", "Dd", "Sh",
                "Pp", "Bl", "El", "It"}
TROFF_FONTS = {"B", "I", "SM", "SB"}
TROFF_ALTERNATING_FONTS = {"BR", "RB", "BI", "IB", "IR", "RI"}
TROFF_HEADINGS = {"SH", "SS", "Sh", "Ss"}
TROFF_ARGUMENT = re.compile(r'"((?:[^"]|"")*)"|(\S+)')


def troff_arguments(text):
    return [quoted.replace('""', '"') if quoted or not bare else bare
            for quoted, bare in TROFF_ARGUMENT.findall(text)]


def troff_blocks(path):
    """The filled paragraphs and headings of a manual page; the unfilled blocks (examples,
    synopses), tables and macro definitions are left out."""
    with gzip.open(path, "rb") as page:
        raw = page.read()
    try:
        source = raw.decode("utf-8")
    except UnicodeDecodeError:
        return []
    blocks, current, skip_until = [], [], None

    def flush():
        if current:
            blocks.append(" ".join(current))
            current.clear()

    for line in source.split("\n"):
        line = re.sub(r'\\".*', "", line)
        if line.startswith((".", "'")):
            request, _, rest = line[1:].strip().partition(" ")
            if skip_until:
                if request in skip_until:
                    skip_until = None
                continue
            if request in ("nf", "EX"):
                skip_until = {"fi", "EE"}
            elif request == "TS":
                skip_until = {"TE"}
            elif request == "de":
                skip_until = {"."}
            if request in TROFF_HEADINGS:
                flush()
                blocks.append(troff_text(" ".join(troff_arguments(rest))))
            elif request in TROFF_FONTS:
                current.append(troff_text(" ".join(troff_arguments(rest))))
            elif request in TROFF_ALTERNATING_FONTS:
                current.append(troff_text("".join(troff_arguments(rest))))
            elif request in TROFF_BREAKS:
                flush()
            continue
        if skip_until:
            continue
        if not line.strip():
            flush()
            continue
        current.append(troff_text(line))
    flush()
    return blocks


# What is left of the terminal's colour sequences in a fortune file that paints its text.
TERMINAL_COLOURS = re.compile(r"\x1b?\[[0-9;]*m")


def fortune_blocks(path):
    with open(path, encoding="utf-8", errors="replace") as fortunes:
        return TERMINAL_COLOURS.sub("", fortunes.read()).split("\n%\n")


BROWN_TOKEN_GLUED_TO_PREVIOUS = {",", ".", ";", ":", "?", "!", ")", "''", "'s", "'"}
BROWN_TOKEN_GLUED_TO_NEXT = {"(", "``"}


def brown_blocks(path):
    """The sentences of a Brown corpus file, their tags taken off and their tokens put back
    together as the text was printed."""
    blocks = []
    with open(path, encoding="utf-8", errors="replace") as tagged:
        for line in tagged:
            words = [token.rpartition("/")[0] for token in line.split() if "/" in token]
            text, glue = "", True
            for word in words:
                if not glue and word not in BROWN_TOKEN_GLUED_TO_PREVIOUS:
                    text += " "
                text += {"``": '"', "''": '"'}.get(word, word)
                glue = word in BROWN_TOKEN_GLUED_TO_NEXT
            if text:
                blocks.append(text)
    return blocks


def blocks_of(path):
    """The blocks of text of a file of a package, and whether each is a sentence already."""
    name = os.path.basename(path)
    if name.endswith((".html", ".page")):
        return html_blocks(path), False
    if "/man/" in path and name.endswith(".gz"):
        return troff_blocks(path), False
    if ("/fortunes/" in path and not name.endswith((".dat", ".u8")) and "/off/" not in path
            and name != "ascii-art"):
        return fortune_blocks(path), False
    if re.fullmatch(r"c[a-r]\d\d", name):
        return brown_blocks(path), True
    return [], True


def chosen(lines, count):
    """At most `count` of the lines, chosen by the hash of their text, sorted."""
    def key(line):
        return hashlib.sha256(line.encode()).digest()
    return sorted(sorted(lines, key=key)[:count])


def lines_of(language, folders):
    """The language's sentences that hold a number, and those that hold none."""
    kept, prose = set(), set()
    for folder in folders:
        for directory, subfolders, files in os.walk(folder):
            subfolders.sort()
            for name in sorted(files):
                blocks, whole = blocks_of(os.path.join(directory, name))
                for block in blocks:
                    for line in [block] if whole else sentences(block, language):
                        if (SHORTEST_LINE <= len(line) <= LONGEST_LINE
                                and in_language(line, language)):
                            (kept if holds_number(line) else prose).add(line)
    return chosen(kept, LINES_PER_LANGUAGE), prose


def write_lines(path, lines):
    with open(path, "w", encoding="utf-8") as written:
        written.writelines(line + "\n" for line in lines)


def main(arguments):
    if len(arguments) < 2 or not all("=" in argument for argument in arguments[1:]):
        sys.exit(__doc__)
    output, sources = arguments[0], {}
    for argument in arguments[1:]:
        language, folder = argument.split("=", 1)
        sources.setdefault(language, []).append(folder)
    os.makedirs(os.path.join(output, "timing"), exist_ok=True)
    for language, folders in sorted(sources.items()):
        lines, prose = lines_of(language, folders)
        write_lines(os.path.join(output, language + ".txt"), lines)
        write_lines(os.path.join(output, "timing", language + ".numbers.txt"),
                    chosen(lines, TIMED_LINES))
        write_lines(os.path.join(output, "timing", language + ".prose.txt"),
                    chosen(prose, TIMED_LINES))
        print(f"{language}: {len(lines)} lines", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
