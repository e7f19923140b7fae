/*
 * Compiles a pattern once with ICU and runs searches and template replacements over UTF-8 text
 * read in place, so that every range is in bytes of the caller's text. The constructor fills a
 * shared compiled state that the other methods only read. Each search opens the text and sets a
 * fresh matcher on it, so no position carries over between calls. Replacing parses its template
 * first, then joins the text between matches with the pieces of the template. ICU failures and bad
 * patterns or templates surface as exceptions, a missing match as an empty result.
 */
#include "Platform/Text/RegularExpression.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

// The constructor fills this before storing it. The group count is kept because it bounds both the
// groups read from each match and the group numbers a template may name.
struct RegularExpression::Compiled {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> regex;
    std::size_t groupCount = 0;
};

namespace {

using UTextHandle = std::unique_ptr<UText, decltype(&utext_close)>;

// The text as ICU reads it in place: native indices of a UTF-8 UText are byte offsets.
UTextHandle openText(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU wants a pointer even for empty text.
    const char* bytes = text.data() != nullptr ? text.data() : "";
    UText* opened = utext_openUTF8(nullptr, bytes, static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot read text for a regular expression: ") +
                                 u_errorName(status));
    }
    return UTextHandle(opened, &utext_close);
}

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("regular expression ") + what +
                                 " failed: " + u_errorName(status));
    }
}

// Turns ICU's start and exclusive end into offset and length: 3 and 7 give {3, 4}. Both must be
// real positions, so the -1 of an unmatched group has to be caught before the call.
UTF8Range rangeOf(std::int64_t start, std::int64_t end) {
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

RegularExpression::Match currentMatch(icu::RegexMatcher& matcher, std::size_t groupCount) {
    UErrorCode status = U_ZERO_ERROR;
    RegularExpression::Match match;
    match.range = rangeOf(matcher.start64(status), matcher.end64(status));
    for (std::size_t group = 1; group <= groupCount; ++group) {
        const auto start = matcher.start64(static_cast<std::int32_t>(group), status);
        const auto end = matcher.end64(static_cast<std::int32_t>(group), status);
        // ICU gives -1 for a group that took no part in the match. It still gets an entry, so that
        // group n stays at index n - 1: "(a)|(b)" on "b" gives none, then {0, 1}.
        if (start < 0) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(rangeOf(start, end));
        }
    }
    // One check covers all the reads above, since ICU calls leave a status that already holds a
    // failure as it is.
    check(status, "reading a match");
    return match;
}

// A matcher of the expression set on the text; the text must outlive it.
std::unique_ptr<icu::RegexMatcher> matcherOn(const icu::RegexPattern& regex, UText* text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(status));
    check(status, "matching");
    // A loop that ICU cannot run as a plain scan (a counted repeat, a repeated group) keeps a
    // backtracking frame per pass, so the stack grows with the run it matches; ICU's default
    // limit of 8 MB fails such a search within a megabyte.
    matcher->setStackLimit(0, status);
    check(status, "matching");
    matcher->reset(text);
    return matcher;
}

// Whether the byte position lies strictly inside a well-formed multi-byte sequence.
bool splitsSequence(std::string_view text, std::size_t position) {
    // A UTF-8 sequence has at most four bytes, so a lead byte whose sequence covers the position
    // is at most three bytes back. In "é" (C3 A9), position 1 finds C3 one byte back with length 2
    // and is a split; position 2 finds it two bytes back, where the sequence has already ended.
    for (std::size_t back = 1; back <= 3 && back <= position; ++back) {
        const auto lead = static_cast<unsigned char>(text[position - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1) {
            // A lead byte that is cut off by the end of the text or followed by wrong bytes forms
            // no character, so a position after it splits nothing.
            return length > back && position - back + length <= text.size() &&
                   isWellFormedUTF8(text.substr(position - back, length));
        }
        // An ASCII byte ends any sequence before it, while a continuation byte sends the search
        // one further back.
        if (lead < 0x80) {
            return false;
        }
    }
    return false;
}

// The template's pieces between the groups it names, read once per replacement.
struct TemplatePiece {
    std::string literal;
    // The group whose text follows the literal; none after the last literal.
    std::optional<std::size_t> group;
};

// Reads the template left to right, closing a piece at each group reference and opening a new one,
// so the last piece never has a group. "a$1b" gives {"a", 1} and {"b", none}; an empty template
// gives one empty piece.
std::vector<TemplatePiece> parseTemplate(std::string_view replacementTemplate,
                                         std::size_t groupCount) {
    std::vector<TemplatePiece> pieces(1);
    for (std::size_t index = 0; index < replacementTemplate.size(); ++index) {
        const char byte = replacementTemplate[index];
        // A backslash makes the next byte literal, so "\$1" writes "$1" instead of naming a group.
        // A backslash at the very end has nothing to escape and is kept as a literal below.
        if (byte == '\\' && index + 1 < replacementTemplate.size()) {
            pieces.back().literal.push_back(replacementTemplate[++index]);
            continue;
        }
        const auto isDigit = [&](std::size_t at) {
            return at < replacementTemplate.size() && replacementTemplate[at] >= '0' &&
                   replacementTemplate[at] <= '9';
        };
        if (byte != '$' || !isDigit(index + 1)) {
            pieces.back().literal.push_back(byte);
            continue;
        }
        // As many digits as still name a group.
        std::size_t group = static_cast<std::size_t>(replacementTemplate[++index] - '0');
        // With 3 groups "$12" means group 1 followed by the text "2"; with 12 groups it means
        // group 12.
        while (isDigit(index + 1) &&
               group * 10 + static_cast<std::size_t>(replacementTemplate[index + 1] - '0') <=
                   groupCount) {
            group = group * 10 + static_cast<std::size_t>(replacementTemplate[++index] - '0');
        }
        // Only the first digit can exceed the count, as the loop above stops before a number that
        // would. "$0", the whole match, passes even for a pattern without groups.
        if (group > groupCount) {
            throw std::invalid_argument("the replacement template \"" +
                                        std::string(replacementTemplate) + "\" names group " +
                                        std::to_string(group) + ", which the pattern lacks");
        }
        pieces.back().group = group;
        pieces.emplace_back();
    }
    return pieces;
}

}  // namespace

std::optional<std::string_view> textInRange(std::string_view text, UTF8Range range) {
    // The order matters: the offset is checked first so that the subtraction cannot wrap, and the
    // length is compared with what remains so that no sum can overflow. Only then are the two
    // ends, known to lie in the text, tested for splitting a character.
    if (range.offset > text.size() || range.length > text.size() - range.offset ||
        splitsSequence(text, range.offset) || splitsSequence(text, range.end())) {
        return std::nullopt;
    }
    return text.substr(range.offset, range.length);
}

RegularExpression::RegularExpression(std::string_view pattern, Options options) {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size()));
    std::uint32_t flags = 0;
    if (options.caseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.anchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    compiled->regex.reset(icu::RegexPattern::compile(source, flags, where, status));
    if (U_FAILURE(status) || !compiled->regex) {
        throw std::invalid_argument("cannot compile the regular expression \"" +
                                    std::string(pattern) + "\": " + u_errorName(status) +
                                    " at character " + std::to_string(where.offset));
    }
    // Only a matcher tells how many groups the pattern has.
    const std::unique_ptr<icu::RegexMatcher> probe(compiled->regex->matcher(status));
    check(status, "compiling");
    compiled->groupCount = static_cast<std::size_t>(probe->groupCount());
    compiled_ = std::move(compiled);
}

std::string RegularExpression::escapedPattern(std::string_view literal) {
    // These are all ASCII, and no byte of a multi-byte UTF-8 character is, so going byte by byte
    // leaves other characters whole: "a.é" becomes "a\.é".
    static constexpr std::string_view meta = "\\^$.|?*+()[]{}#-&~/";
    std::string escaped;
    escaped.reserve(literal.size());
    for (const char byte : literal) {
        if (meta.find(byte) != std::string_view::npos) {
            escaped.push_back('\\');
        }
        escaped.push_back(byte);
    }
    return escaped;
}

const std::string& RegularExpression::pattern() const {
    return compiled_->pattern;
}

std::size_t RegularExpression::captureGroupCount() const {
    return compiled_->groupCount;
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view text,
                                                                      std::size_t from) const {
    // A start equal to the size is still searched, since a pattern that matches empty text can
    // match at the very end.
    if (from > text.size()) {
        return std::nullopt;
    }
    const auto input = openText(text);
    const auto matcher = matcherOn(*compiled_->regex, input.get());
    UErrorCode status = U_ZERO_ERROR;
    // The search starts at the given byte but the matcher holds the whole text, so a lookbehind
    // sees what precedes it and "^" does not match there merely because the search begins there.
    const bool found = matcher->find(static_cast<std::int64_t>(from), status);
    check(status, "searching");
    if (!found) {
        return std::nullopt;
    }
    return currentMatch(*matcher, compiled_->groupCount);
}

std::vector<RegularExpression::Match> RegularExpression::matches(std::string_view text) const {
    const auto input = openText(text);
    const auto matcher = matcherOn(*compiled_->regex, input.get());
    std::vector<Match> found;
    UErrorCode status = U_ZERO_ERROR;
    // Each call goes on from the previous match, and ICU steps forward after an empty one, so the
    // loop ends. A failed search also returns false, which is why the status is checked again
    // after the loop.
    while (matcher->find(status)) {
        check(status, "searching");
        found.push_back(currentMatch(*matcher, compiled_->groupCount));
    }
    check(status, "searching");
    return found;
}

std::vector<RegularExpression::Match> RegularExpression::matchesFromLast(
    std::string_view text) const {
    std::vector<Match> found = matches(text);
    // Going from the last match to the first, a caller can edit the text at each range without
    // shifting the ranges still to come.
    std::reverse(found.begin(), found.end());
    return found;
}

std::string RegularExpression::replacingMatches(std::string_view text,
                                                std::string_view replacementTemplate) const {
    // Parsed before searching, so a template naming an unknown group throws even when nothing
    // matches.
    const std::vector<TemplatePiece> pieces =
        parseTemplate(replacementTemplate, compiled_->groupCount);
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t copied = 0;
    // Matches come in text order without overlapping, so the offset is never below what has been
    // copied. With "(\d+)" and "<$1>" on "ab12cd", the match {2, 2} appends "ab", "<", "12" and
    // ">", sets the copied position to 4, and the tail adds "cd".
    for (const Match& match : matches(text)) {
        replaced.append(text.substr(copied, match.range.offset - copied));
        for (const TemplatePiece& piece : pieces) {
            replaced += piece.literal;
            if (!piece.group) {
                continue;
            }
            // Group 0 is the whole match and has no entry in the groups, hence the shift by one
            // for the others. A group that took no part adds nothing.
            if (*piece.group == 0) {
                replaced.append(text.substr(match.range.offset, match.range.length));
            } else if (const auto& group = match.groups[*piece.group - 1]) {
                replaced.append(text.substr(group->offset, group->length));
            }
        }
        copied = match.range.end();
    }
    // Adds what follows the last match, or the whole text when there was none.
    replaced.append(text.substr(copied));
    return replaced;
}

}  // namespace platform::text
