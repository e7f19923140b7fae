#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include "Platform/Text/NumberParsing.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPAError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALineReader.h"

namespace sonavex {

namespace {

constexpr std::string_view unigramSection = "\\1-grams:";
constexpr std::string_view bigramSection = "\\2-grams:";

// A field read as a number the way the C library reads one in the C locale (decimal or
// hexadecimal, a sign, infinities and not-a-number; the whole field). Plain decimals, nearly
// every field of a model, are read without the C library's locale machinery; they come out
// the same, correctly rounded either way.
std::optional<float> number(std::string_view field) {
    float value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error == std::errc() && end == field.data() + field.size() && !field.empty()) {
        return value;
    }
    return platform::text::cLocaleFloat(field);
}

// The fields between tabs, empty ones included.
void splitAtTabs(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    while (true) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return;
        }
        line.remove_prefix(tab + 1);
    }
}

// The back-off weight in the field at `index`, in natural logarithms: 0 when there is no such
// field or it is no number.
float backoffAt(const std::vector<std::string_view>& fields, std::size_t index) {
    if (fields.size() <= index) {
        return 0.0f;
    }
    return number(fields[index]).value_or(0.0f) * ARPALanguageModel::log10ToNat;
}

// Stores the entry under the word, replacing an earlier one; the word is copied only when it is
// new.
void store(ARPALanguageModel::WordMap<ARPALanguageModel::Entry>& entries, std::string_view word,
           ARPALanguageModel::Entry entry) {
    if (const auto found = entries.find(word); found != entries.end()) {
        found->second = entry;
    } else {
        entries.emplace(std::string(word), entry);
    }
}

// Makes room in the tables for the entries the header announces ("ngram 1=200000"), so that
// they are not rebuilt again and again as they fill, each time leaving the old table behind.
// A count is only a hint: one the file could not hold (every entry takes a few bytes) is cut
// to what it could, so that a header that lies costs no more than the file's own size.
void reserveFor(ARPALanguageModel& model, std::string_view line, std::uintmax_t fileSize) {
    line.remove_prefix(std::string_view("ngram ").size());
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const auto order = platform::text::wholeNumber<int>(line.substr(0, equals));
    const auto count = platform::text::wholeNumber<std::uint64_t>(line.substr(equals + 1));
    if (!order || !count) {
        return;
    }
    // A number, a tab, a word and a line feed at the least.
    constexpr std::uintmax_t shortestEntry = 4;
    const auto entries =
        static_cast<std::size_t>(std::min<std::uintmax_t>(*count, fileSize / shortestEntry));
    if (*order == 1) {
        model.unigrams.reserve(entries);
    } else if (*order == 2) {
        model.bigrams.reserve(entries);
    }
}

}  // namespace

const AppLogger& ARPALanguageModel::logger() {
    static const AppLogger modelLogger("ARPALanguageModel");
    return modelLogger;
}

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& file) {
    auto reader = ARPALineReader::open(file);
    if (!reader) {
        throw ARPAError::cannotOpen(file.string());
    }

    std::error_code sizeError;
    const std::uintmax_t fileSize = std::filesystem::file_size(file, sizeError);

    ARPALanguageModel model;
    std::string section;
    std::string line;
    std::vector<std::string_view> fields;
    while (reader->readLine(line)) {
        if (line.empty() || line.starts_with("\\data\\")) {
            continue;
        }
        if (line == "\\end\\") {
            break;
        }
        if (line.starts_with('\\')) {
            section = line;
            continue;
        }
        if (line.starts_with("ngram ")) {
            reserveFor(model, line, fileSize);
            continue;
        }
        splitAtTabs(line, fields);
        const auto logProb = number(fields[0]);
        if (!logProb) {
            logger().warning("Skipping malformed ARPA line: " + line);
            continue;
        }
        const float naturalLogProb = *logProb * log10ToNat;
        if (section == unigramSection && fields.size() >= 2) {
            store(model.unigrams, fields[1], {naturalLogProb, backoffAt(fields, 2)});
        } else if (section == bigramSection && fields.size() >= 3) {
            model.bigrams.insertOrAssign(fields[1], fields[2],
                                         {naturalLogProb, backoffAt(fields, 3)});
        }
    }
    if (reader->endedAtMalformedText()) {
        // Kept, as the lines before it are sound; but a model cut short must not pass for a
        // whole one.
        logger().warning("ARPA file is not UTF-8 at line " + std::to_string(reader->lineNumber()) +
                         "; keeping only what was read before it: " + file.string());
    }
    return model;
}

float ARPALanguageModel::score(std::string_view word,
                               const std::optional<std::string>& prev) const {
    float backoff = 0.0f;
    if (prev) {
        if (const Entry* pair = bigrams.find(*prev, word)) {
            return pair->logProb;
        }
        if (const auto previous = unigrams.find(*prev); previous != unigrams.end()) {
            backoff = previous->second.backoff;
        }
    }
    const auto unigram = unigrams.find(word);
    return backoff + (unigram != unigrams.end() ? unigram->second.logProb : unkLogProb);
}

}  // namespace sonavex
