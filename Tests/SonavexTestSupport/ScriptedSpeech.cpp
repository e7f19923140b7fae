/*
 * Turns sentences into tones and gives the scripted joint model the way back from loudness to
 * text. One index ties it together: a word's place in words() picks its prime, hence its
 * amplitude, and also its token id. say() goes from word to samples through amplitude(), script()
 * goes from a frame's level to a token through wordAt(), and vocabulary() spells that token. The
 * two lists must therefore keep matching order and length.
 */
#include "SonavexTestSupport/ScriptedSpeech.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "SonavexTestSupport/ParakeetModelFolders.h"

namespace testsupport::speech {

namespace {

const std::string kWordMark = "\xE2\x96\x81";
// The first token id of the language; the ids below are left to the model's own pieces.
constexpr int kFirstToken = 5;

// Neighbouring entries differ by at least 2, so amplitudes lie at least 0.02 apart and tolerances
// below 0.01 give ranges that do not overlap. A new word needs an entry here too, because
// amplitude() indexes this list by the word's position.
const std::vector<int>& primes() {
    static const std::vector<int> list = {7,  11, 13, 17, 19, 23, 29, 31, 37, 41, 43,
                                          47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};
    return list;
}

// The word a frame's loudness stands for: its index in words(), or -1.
int wordAt(float level, float tolerance) {
    if (level <= 0) {
        return -1;
    }
    const auto& list = primes();
    for (std::size_t index = 0; index < list.size() && index < words().size(); ++index) {
        if (std::fabs(level - static_cast<float>(list[index]) / 100.0f) < tolerance) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void append(std::vector<float>& samples, float value, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        // Alternating signs: the mean absolute value of every hop is exactly the amplitude.
        samples.push_back(index % 2 == 0 ? value : -value);
    }
}

void spin(double seconds) {
    // Keeps the thread busy instead of sleeping, so the delay costs processor time; the steady
    // clock ignores changes to the wall clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace

const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "hello",   "world",  "this",  "is",   "a",    "test",  "of",    "the",
        "new",     "system", "today", "we",   "talk", "about", "music", "and",
        "kalvain", "meet",   "at",    "noon", ".",    ","};
    return list;
}

float amplitude(std::string_view word) {
    const auto& list = words();
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index] == word) {
            return static_cast<float>(primes()[index]) / 100.0f;
        }
    }
    throw std::invalid_argument("not a word of the scripted language: " + std::string(word));
}

std::vector<float> say(std::string_view sentence) {
    std::vector<float> samples;
    std::string word;
    const auto flush = [&] {
        // An empty word adds neither tone nor gap, so repeated spaces do not lengthen the audio.
        if (!word.empty()) {
            append(samples, amplitude(word), kWordSamples);
            append(samples, 0, kGapSamples);
            word.clear();
        }
    };
    for (const char character : sentence) {
        if (character == ' ') {
            flush();
        } else if (character == '.' || character == ',') {
            // Ends the pending word before the mark: "hello." becomes two tones with their gaps, 2
            // × (5120 + 2560) = 15360 samples.
            flush();
            word = std::string(1, character);
            flush();
        } else {
            word += character;
        }
    }
    flush();
    return samples;
}

std::vector<float> silence(double seconds) {
    // Rounds to the nearest sample, so 0.5 s gives 8000. The length must not be negative, as the
    // count becomes an unsigned size.
    return std::vector<float>(static_cast<std::size_t>(std::llround(seconds * kSampleRate)), 0.0f);
}

parakeet::JointScript script(sonavex::AsrModelVersion version, ModelOptions options) {
    const int blank = sonavex::blankId(version);
    return [blank, options](const parakeet::JointQuery& query) {
        if (options.secondsPerJointCall > 0) {
            spin(options.secondsPerJointCall);
        }
        const int word = wordAt(query.level, options.levelTolerance);
        // A level of 0.11 finds index 1 and so token 5 + 1 = 6; silence, or a level that matches
        // no word, becomes blank.
        const int token = word < 0 ? blank : kFirstToken + word;
        // A word is emitted where its tone begins: once emitted, the rest of it is blank.
        if (token == blank || query.lastToken == token) {
            return parakeet::JointAnswer{.token = blank, .probability = 0.9f, .duration = 1};
        }
        return parakeet::JointAnswer{.token = token, .probability = 0.9f, .duration = 1};
    };
}

sonavex::TokenVocabulary vocabulary(sonavex::AsrModelVersion) {
    sonavex::TokenVocabulary pieces;
    const auto& list = words();
    for (std::size_t index = 0; index < list.size(); ++index) {
        const bool punctuation = list[index] == "." || list[index] == ",";
        // The id formula must stay the same as in script(), or emitted tokens would spell other
        // words.
        pieces.emplace(kFirstToken + static_cast<int>(index),
                       punctuation ? list[index] : kWordMark + list[index]);
    }
    return pieces;
}

void writeModelFolder(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                      ModelOptions options) {
    parakeet::writeParakeetModelFolder(folder, version,
                                       {.vocabulary = vocabulary(version),
                                        .script = script(version, options),
                                        .log = options.log});
}

}  // namespace testsupport::speech
