#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"

#include <charconv>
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

    ARPALanguageModel model;
    std::string section;
    std::vector<std::string_view> fields;
    while (const auto line = reader->readLine()) {
        if (line->empty() || line->starts_with("\\data\\")) {
            continue;
        }
        if (*line == "\\end\\") {
            break;
        }
        if (line->starts_with('\\')) {
            section = *line;
            continue;
        }
        if (line->starts_with("ngram ")) {
            continue;
        }
        splitAtTabs(*line, fields);
        const auto logProb = number(fields[0]);
        if (!logProb) {
            logger().warning("Skipping malformed ARPA line: " + *line);
            continue;
        }
        const Entry entry{*logProb * log10ToNat, 0.0f};
        if (section == unigramSection && fields.size() >= 2) {
            model.unigrams.insert_or_assign(std::string(fields[1]),
                                            Entry{entry.logProb, backoffAt(fields, 2)});
        } else if (section == bigramSection && fields.size() >= 3) {
            auto& followers = model.bigrams[std::string(fields[1])];
            followers.insert_or_assign(std::string(fields[2]),
                                       Entry{entry.logProb, backoffAt(fields, 3)});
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
        if (const auto followers = bigrams.find(*prev); followers != bigrams.end()) {
            if (const auto pair = followers->second.find(word); pair != followers->second.end()) {
                return pair->second.logProb;
            }
        }
        if (const auto previous = unigrams.find(*prev); previous != unigrams.end()) {
            backoff = previous->second.backoff;
        }
    }
    const auto unigram = unigrams.find(word);
    return backoff + (unigram != unigrams.end() ? unigram->second.logProb : unkLogProb);
}

}  // namespace sonavex
