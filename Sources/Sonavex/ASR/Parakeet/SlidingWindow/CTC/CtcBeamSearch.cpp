#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcBeamSearch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcDecoding.h"
#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex {

namespace {

// Orders scores highest first with not-a-number below everything, so that a frame or a beam
// holding one never breaks the ordering a sort relies on.
bool ranksAbove(float a, float b) {
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a > b;
}

struct PrefixHash {
    std::size_t operator()(const std::vector<int>& prefix) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (const int id : prefix) {
            hash = (hash ^ static_cast<std::uint32_t>(id)) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

// The beams of the next frame by prefix, in the order their prefixes were first reached: that
// order settles the ties of the pruning, so the search gives the same text on every run.
class NextBeams {
  public:
    // The beam of the prefix; none when the prefix was not reached yet.
    CtcBeam* find(const std::vector<int>& prefix) {
        const auto found = index_.find(prefix);
        return found == index_.end() ? nullptr : &beams_[found->second];
    }
    void add(CtcBeam beam) {
        index_.emplace(beam.prefix, beams_.size());
        beams_.push_back(std::move(beam));
    }
    std::vector<CtcBeam> release() && { return std::move(beams_); }

  private:
    std::vector<CtcBeam> beams_;
    std::unordered_map<std::vector<int>, std::size_t, PrefixHash> index_;
};

std::string joined(const std::vector<std::string>& pieces) {
    std::string word;
    for (const auto& piece : pieces) {
        word += piece;
    }
    return word;
}

// What emitting one token does to a beam's words: a piece that starts a word completes the word
// being spelt (scored by the model) and starts the next; any other piece extends the word.
struct WordStep {
    float increment = 0;
    std::vector<std::string> wordPieces{};
    std::optional<std::string> prevWord{};
};

WordStep wordStep(const CtcBeam& beam, int token, const CtcVocabulary& vocabulary,
                  const ARPALanguageModel& lm, float lmWeight, float wordBonus) {
    const auto found = vocabulary.find(token);
    const std::string_view piece = found == vocabulary.end() ? "" : std::string_view(found->second);
    WordStep step{0, beam.wordPieces, beam.prevWord};
    if (!piece.starts_with(ASRConstants::sentencePieceWordBoundary)) {
        step.wordPieces.emplace_back(piece);
        return step;
    }
    const std::string word = joined(beam.wordPieces);
    if (!word.empty()) {
        step.increment = wordBonus + lmWeight * lm.score(word, beam.prevWord);
        step.prevWord = word;
    }
    step.wordPieces.clear();
    if (piece.size() > ASRConstants::sentencePieceWordBoundary.size()) {
        step.wordPieces.emplace_back(piece.substr(ASRConstants::sentencePieceWordBoundary.size()));
    }
    return step;
}

}  // namespace

float CtcBeam::totalAcoustic() const {
    return logAddExp(pBlank, pNonBlank);
}

std::optional<int> CtcBeam::lastToken() const {
    return prefix.empty() ? std::nullopt : std::optional(prefix.back());
}

std::string ctcBeamSearch(const std::vector<std::vector<float>>& logProbs,
                          const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates) {
    if (logProbs.empty() || logProbs.front().empty() || beamWidth <= 0) {
        return {};
    }
    // The classes searched are the first frame's.
    const std::size_t classes = logProbs.front().size();
    std::vector<int> tokens;
    for (std::size_t c = 0; c < classes; ++c) {
        if (static_cast<int>(c) != blankId) {
            tokens.push_back(static_cast<int>(c));
        }
    }
    const std::size_t candidateCount =
        std::min(tokens.size(), static_cast<std::size_t>(std::max(tokenCandidates, 0)));
    const auto width = static_cast<std::size_t>(beamWidth);

    std::vector<CtcBeam> beams{CtcBeam{{}, 0.0f, ctcLogZero, 0.0f, {}, std::nullopt}};
    std::vector<int> candidates(tokens.size());
    for (const auto& row : logProbs) {
        // A frame shorter than the first lacks the classes past its end: they were not heard.
        const auto value = [&row](int c) {
            return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)]
                                                            : ctcLogZero;
        };
        const float blankLogProb = blankId >= 0 && static_cast<std::size_t>(blankId) < row.size()
                                       ? row[static_cast<std::size_t>(blankId)]
                                       : ctcLogZero;
        // The most probable classes of this frame; equal values keep ascending ids.
        std::copy(tokens.begin(), tokens.end(), candidates.begin());
        std::partial_sort(candidates.begin(),
                          candidates.begin() + static_cast<std::ptrdiff_t>(candidateCount),
                          candidates.end(), [&](int a, int b) {
                              const float va = value(a);
                              const float vb = value(b);
                              if (ranksAbove(va, vb)) {
                                  return true;
                              }
                              return !ranksAbove(vb, va) && a < b;
                          });

        NextBeams next;
        for (const CtcBeam& beam : beams) {
            const float total = beam.totalAcoustic();
            // The prefix stays as it is through a blank.
            const float throughBlank = total + blankLogProb;
            if (CtcBeam* same = next.find(beam.prefix)) {
                same->pBlank = logAddExp(same->pBlank, throughBlank);
            } else {
                next.add({beam.prefix, throughBlank, ctcLogZero, beam.lmScore, beam.wordPieces,
                          beam.prevWord});
            }

            const auto last = beam.lastToken();
            for (std::size_t k = 0; k < candidateCount; ++k) {
                const int c = candidates[k];
                const float logProb = value(c);
                float extending = total + logProb;
                if (last && *last == c) {
                    // A repeat with no blank between merges into the same prefix; only after a
                    // blank does it spell the token again.
                    const float merged = beam.pNonBlank + logProb;
                    if (CtcBeam* same = next.find(beam.prefix)) {
                        same->pNonBlank = logAddExp(same->pNonBlank, merged);
                    } else {
                        next.add({beam.prefix, ctcLogZero, merged, beam.lmScore, beam.wordPieces,
                                  beam.prevWord});
                    }
                    extending = beam.pBlank + logProb;
                }
                std::vector<int> prefix = beam.prefix;
                prefix.push_back(c);
                if (CtcBeam* longer = next.find(prefix)) {
                    longer->pNonBlank = logAddExp(longer->pNonBlank, extending);
                } else if (lm != nullptr) {
                    WordStep step = wordStep(beam, c, vocabulary, *lm, lmWeight, wordBonus);
                    next.add({std::move(prefix), ctcLogZero, extending,
                              beam.lmScore + step.increment, std::move(step.wordPieces),
                              std::move(step.prevWord)});
                } else {
                    next.add({std::move(prefix), ctcLogZero, extending, beam.lmScore,
                              beam.wordPieces, beam.prevWord});
                }
            }
        }

        beams = std::move(next).release();
        std::stable_sort(beams.begin(), beams.end(), [](const CtcBeam& a, const CtcBeam& b) {
            return ranksAbove(a.total(), b.total());
        });
        if (beams.size() > width) {
            beams.resize(width);
        }
    }

    if (lm != nullptr) {
        // The word still being spelt at the end is a word too.
        for (CtcBeam& beam : beams) {
            const std::string word = joined(beam.wordPieces);
            if (!word.empty()) {
                beam.lmScore += wordBonus + lmWeight * lm->score(word, beam.prevWord);
            }
        }
    }
    const CtcBeam* best = nullptr;
    for (const CtcBeam& beam : beams) {
        if (best == nullptr ||
            beam.lmScore + beam.totalAcoustic() > best->lmScore + best->totalAcoustic()) {
            best = &beam;
        }
    }
    return best == nullptr ? std::string() : decodeCtcTokenIds(best->prefix, vocabulary);
}

std::string ctcBeamSearch(const platform::ml::MLMultiArray& logProbs,
                          const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates) {
    return ctcBeamSearch(ctcLogProbRows(logProbs), vocabulary, lm, beamWidth, lmWeight, wordBonus,
                         blankId, tokenCandidates);
}

}  // namespace sonavex
