#pragma once

// A rescorer over a letter tokenizer and small hand-made CTC frames: every piece is one
// letter ("<unk>", "▁", a to z and "'", ids 0 to 28), the blank is column 29, and a word is
// heard as its tokens in consecutive frames. Times are frames of the spotter's own duration
// for a full window, never an assumed 80 ms.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/LogProbTable.h"
#include "TestSupport/CtcModelFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

inline constexpr int letterPieces = 29;
inline constexpr int letterBlank = letterPieces;
inline constexpr int letterClasses = letterPieces + 1;
inline constexpr int boundaryId = 1;
// The spotter's frames of a full 15 s window of 188 frames.
inline constexpr double spotterFrame = 240000.0 / 188 / 16000;
// What a token not heard in a frame scores there.
inline constexpr float unheard = -100.0f;

inline int letterId(char letter) {
    return letter == '\'' ? 28 : 2 + (letter - 'a');
}

// The rescorer's default settings with the environment left out: adaptive boost, reference
// 3, no taper, rescue on with no similarity floors.
inline VocabularyRescorer::Config plainConfig(bool rescue = true) {
    return VocabularyRescorer::Config(true, 3, 1, 2.0f, 0.0f, 0.0f, rescue);
}

// Frames in which the blank is heard, except where words are.
class Speech {
  public:
    explicit Speech(int frames) : table_(frames, letterClasses, unheard) {
        table_.set(letterBlank, 0, frames, 0.0f);
    }

    // The ids heard one per frame from `frame` on, scoring `logProb` each.
    Speech& hear(int frame, const std::vector<int>& ids, float logProb = 0.0f) {
        for (const int id : ids) {
            table_.set(id, frame, logProb);
            table_.set(letterBlank, frame, unheard);
            ++frame;
        }
        return *this;
    }
    // One id in one frame.
    Speech& set(int id, int frame, float logProb) {
        table_.set(id, frame, logProb);
        return *this;
    }

    const CtcLogProbs& rows() const { return table_.rows(); }

  private:
    LogProbTable table_;
};

// A word of the transcript over frames [from, to) of the spotter.
inline VocabularyRescorer::WordTiming wordAt(std::string text, int from, int to,
                                             std::optional<IndexRange> tokens = std::nullopt) {
    return {std::move(text), from * spotterFrame, to * spotterFrame, tokens};
}

inline std::string joined(const std::vector<VocabularyRescorer::WordTiming>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word.word;
    }
    return text;
}

class LetterRescorerHarness {
  public:
    LetterRescorerHarness() {
        folder_.write("tokenizer.json", testsupport::ctc::tokenizerJson(
                                            testsupport::ctc::defaultPieces(letterPieces), {}));
    }

    const std::filesystem::path& tokenizerFolder() const { return folder_.path(); }
    CtcTokenizer tokenizer() const { return CtcTokenizer::load(folder_.path()); }
    // The ids of the text as a word of its own: the boundary, then its letters.
    std::vector<int> tokens(const std::string& text) const { return tokenizer().encode(text); }

    // A term with the CTC ids of its text.
    CustomVocabularyTerm term(const std::string& text,
                              std::optional<std::vector<std::string>> aliases = std::nullopt,
                              std::optional<float> minSimilarity = std::nullopt) const {
        return CustomVocabularyTerm(text, std::nullopt, std::move(aliases), std::nullopt,
                                    tokens(text), minSimilarity);
    }

    VocabularyRescorer rescorer(std::vector<CustomVocabularyTerm> terms,
                                VocabularyRescorer::Config config = plainConfig()) const {
        CustomVocabularyContext vocabulary;
        vocabulary.terms = std::move(terms);
        return VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, letterBlank),
                                          std::move(vocabulary), config, folder_.path());
    }

  private:
    testsupport::TemporaryDirectory folder_;
};

}  // namespace sonavex::tests
