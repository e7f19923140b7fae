#include "Platform/Text/RegularExpression.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <stdexcept>
#include <string_view>
#include <utility>

namespace platform::text {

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
        if (start < 0) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(rangeOf(start, end));
        }
    }
    check(status, "reading a match");
    return match;
}

// A matcher of the expression set on the text; the text must outlive it.
std::unique_ptr<icu::RegexMatcher> matcherOn(const icu::RegexPattern& regex, UText* text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(status));
    check(status, "matching");
    matcher->reset(text);
    return matcher;
}

}  // namespace

RegularExpression::RegularExpression(std::string_view pattern, Options options) {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size()));
    compiled->regex.reset(icu::RegexPattern::compile(
        source, options.caseInsensitive ? static_cast<std::uint32_t>(UREGEX_CASE_INSENSITIVE) : 0u,
        where, status));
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
    if (from > text.size()) {
        return std::nullopt;
    }
    const auto input = openText(text);
    const auto matcher = matcherOn(*compiled_->regex, input.get());
    UErrorCode status = U_ZERO_ERROR;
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
    while (matcher->find(status)) {
        check(status, "searching");
        found.push_back(currentMatch(*matcher, compiled_->groupCount));
    }
    check(status, "searching");
    return found;
}

}  // namespace platform::text
