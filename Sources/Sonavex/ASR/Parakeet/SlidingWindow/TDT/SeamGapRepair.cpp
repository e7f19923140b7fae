#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/SeamGapRepair.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/TaskGroup.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/FrameEnergy.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex::SeamGapRepair {

namespace {

constexpr std::int64_t frameSamples = ASRConstants::samplesPerEncoderFrame;
constexpr double secondsPerFrame = ASRConstants::secondsPerEncoderFrame;
// Kept free at the end of the model window, as the chunks keep it.
constexpr std::int64_t windowMarginSamples = 160;
constexpr double speechNeededSeconds = 0.5;
// A decoded token this close to the word beside the gap is that word again.
constexpr int anchorDistanceFrames = 6;
constexpr int maximumRedecodedGaps = 32;
constexpr int maximumPasses = 3;
// The adaptive threshold: a share of the 75th-percentile frame level, within fixed bounds.
constexpr float thresholdShare = 0.3f;
constexpr float lowestThreshold = 0.0005f;
constexpr float highestThreshold = 0.008f;

// The recording's levels are measured a block of frames at a time, small enough to stay in the
// cache while it is summed.
constexpr std::int64_t framesPerBlock = 128;
// Blocks are measured by this many threads at once. Reading a long recording from its
// memory-mapped file is bound by bringing its pages in and moving its bytes, not by the sums or
// the calls; a few readers share that out, more only contend for the same memory.
constexpr std::int64_t levelReaders = 4;

float levelOf(float sumOfSquares) {
    return std::sqrt(sumOfSquares / static_cast<float>(frameSamples));
}

// Reads `count` whole frames from `start` into `buffer`, a frame at a time as every level
// measurement reads them; samples the source does not have read as silence.
void readFrames(const AudioSampleSource& source, std::int64_t start, std::int64_t count,
                std::vector<float>& buffer) {
    const std::int64_t length = count * frameSamples;
    // A negative offset reads from the recording's start.
    const std::int64_t available = std::clamp<std::int64_t>(
        source.sampleCount() - std::max<std::int64_t>(start, 0), 0, length);
    std::fill(buffer.begin() + available, buffer.begin() + length, 0.0f);
    for (std::int64_t frame = 0; frame < count; ++frame) {
        source.copySamples(buffer.data() + frame * frameSamples, start + frame * frameSamples,
                           frameSamples);
    }
}

// The sums of squares of every whole frame of the recording, in order: those the source
// measured as it was made where it did, else read from it.
std::vector<float> frameSumsOfSquares(const AudioSampleSource& source, std::int64_t totalSamples) {
    const std::int64_t frames = std::max<std::int64_t>(totalSamples, 0) / frameSamples;
    if (const FrameEnergy* measured = source.measuredFrameEnergy();
        measured != nullptr && measured->frameSamples == frameSamples &&
        static_cast<std::int64_t>(measured->sums.size()) >= frames) {
        return {measured->sums.begin(), measured->sums.begin() + frames};
    }
    const std::int64_t blocks = (frames + framesPerBlock - 1) / framesPerBlock;
    std::vector<float> sums(static_cast<std::size_t>(frames));
    // Readers take the blocks in order, so that what they read at one time lies close
    // together and a source that releases what was read keeps little of the file resident.
    std::atomic<std::int64_t> nextBlock = 0;
    const auto measureBlocks = [&] {
        std::vector<float> buffer(static_cast<std::size_t>(framesPerBlock * frameSamples));
        try {
            for (std::int64_t block = nextBlock++; block < blocks; block = nextBlock++) {
                const std::int64_t first = block * framesPerBlock;
                const std::int64_t count = std::min(framesPerBlock, frames - first);
                readFrames(source, first * frameSamples, count, buffer);
                sumsOfSquares(buffer.data(), frameSamples, count, sums.data() + first);
            }
        } catch (...) {
            // A failed read ends the measuring: the other readers take no further block.
            nextBlock = blocks;
            throw;
        }
    };
    const std::int64_t readers = std::min(levelReaders, blocks);
    if (readers <= 1) {
        measureBlocks();
        return sums;
    }
    platform::concurrency::TaskGroup<void> group(static_cast<std::size_t>(readers));
    for (std::int64_t reader = 0; reader < readers; ++reader) {
        group.addTask(measureBlocks);
    }
    while (group.next()) {
    }
    return sums;
}

std::string seconds(std::int64_t frames) {
    return platform::text::fixedDecimal(static_cast<double>(frames) * secondsPerFrame, 2) + "s";
}

// What every re-decoded gap of one repair shares.
struct RepairWindow {
    const ChunkProcessor& processor;
    AsrManager& recognizer;
    int decoderLayers = 2;
    std::int64_t maxModelSamples = 0;
    // Samples of audio in each window.
    std::int64_t windowSamples = 0;
    const std::optional<ChunkProcessor::TokenIdSet>& spliceSafeTokenIds;
    const TokenVocabulary& vocabulary;
    std::optional<Language> language;
};

std::vector<ChunkToken> decodeRepairWindow(const RepairWindow& window, std::int64_t windowStart,
                                           std::int64_t windowEnd) {
    // Nothing of the chunk decoders' states is carried into the window.
    auto decoderState = TdtDecoderState::make(window.decoderLayers);
    const std::int64_t count = windowEnd - windowStart;
    std::vector<float> samples(static_cast<std::size_t>(std::max(count, window.maxModelSamples)),
                               0.0f);
    window.processor.sampleSource.copySamples(samples.data(), windowStart, count);
    const auto inference = window.recognizer.executeMLInferenceWithTimings(
        samples, decoderState,
        {
            .originalLength = count,
            .actualAudioFrames = (count + frameSamples - 1) / frameSamples,
            .contextFrameAdjustment = 0,
            .isLastChunk = windowStart + window.windowSamples >= window.processor.totalSamples,
            .globalFrameOffset = windowStart / frameSamples,
            .language = window.language,
        });
    // A decode whose lists do not line up yields nothing here: the gap stays as it was.
    return ChunkProcessor::decodedTokens(inference).value_or(std::vector<ChunkToken>{});
}

// Of what a window decoded, the tokens inside the gap that neither repeat the words on either
// side nor begin inside a word.
std::vector<ChunkToken> keptTokens(const RepairWindow& window,
                                   const std::vector<ChunkToken>& tokens, std::size_t gapIndex,
                                   std::int64_t gapStart, std::int64_t gapEnd,
                                   std::vector<ChunkToken> decoded) {
    const auto piece = [&](int token) { return token_text::pieceOf(window.vocabulary, token); };
    const auto isMark = [&](int token) {
        const auto text = piece(token);
        return text && token_text::isPunctuationOrSymbols(*text);
    };
    const auto inSet = [&](int token) {
        return window.spliceSafeTokenIds && window.spliceSafeTokenIds->contains(token);
    };

    std::erase_if(decoded, [&](const ChunkToken& token) {
        return !(gapStart < token.timestamp && token.timestamp < gapEnd - 1);
    });

    // The real words on either side of the gap, past any marks.
    std::size_t leftAnchor = gapIndex;
    while (leftAnchor > 0 && isMark(tokens[leftAnchor].token)) {
        --leftAnchor;
    }
    std::size_t rightAnchor = gapIndex + 1;
    while (rightAnchor + 1 < tokens.size() && isMark(tokens[rightAnchor].token)) {
        ++rightAnchor;
    }
    const auto repeats = [&](const ChunkToken& token, const ChunkToken& anchor) {
        if (std::abs(token.timestamp - anchor.timestamp) > anchorDistanceFrames) {
            return false;
        }
        const auto a = piece(token.token);
        const auto b = piece(anchor.token);
        return token.token == anchor.token || (a && b && token_text::equalIgnoringCase(*a, *b));
    };

    auto first = decoded.begin();
    auto last = decoded.end();
    if (window.spliceSafeTokenIds) {
        // What is spliced in starts at a word start, not inside a word.
        first =
            std::find_if(first, last, [&](const ChunkToken& token) { return inSet(token.token); });
    }
    while (first != last && repeats(*first, tokens[leftAnchor])) {
        ++first;
    }
    while (first != last && repeats(*(last - 1), tokens[rightAnchor])) {
        --last;
    }
    if (window.spliceSafeTokenIds) {
        // Nor with a mark that would stand after a word of its own.
        while (first != last && (!inSet(first->token) || isMark(first->token))) {
            ++first;
        }
    }
    return {first, last};
}

// The tokens found in the gap after token `gapIndex`, from the first of two windows that
// yields any.
std::vector<ChunkToken> redecodeGap(const RepairWindow& window,
                                    const std::vector<ChunkToken>& tokens, std::size_t gapIndex,
                                    std::int64_t gapStart, std::int64_t gapEnd) {
    const std::int64_t totalSamples = window.processor.totalSamples;
    const std::int64_t startSample = gapStart * frameSamples;
    const std::int64_t endSample = std::min(gapEnd * frameSamples, totalSamples);
    // First a window that starts at the gap, then one centred on it.
    const std::int64_t candidates[] = {startSample,
                                       (startSample + endSample) / 2 - window.windowSamples / 2};
    for (const std::int64_t candidate : candidates) {
        const std::int64_t latestStart =
            std::max<std::int64_t>(0, totalSamples - window.windowSamples);
        const std::int64_t windowStart =
            std::clamp<std::int64_t>(candidate, 0, latestStart) / frameSamples * frameSamples;
        const std::int64_t windowEnd = std::min(totalSamples, windowStart + window.windowSamples);
        if (windowStart >= windowEnd) {
            continue;
        }
        auto found = keptTokens(window, tokens, gapIndex, gapStart, gapEnd,
                                decodeRepairWindow(window, windowStart, windowEnd));
        if (!found.empty()) {
            window.processor.logger.info(
                "Seam-gap repair: recovered " + std::to_string(found.size()) + " tokens in " +
                seconds(gapStart) + "\xE2\x80\x93" + seconds(gapEnd) + " gap");
            return found;
        }
    }
    return {};
}

}  // namespace

float adaptiveSpeechRmsThreshold(const ChunkProcessor& processor) {
    std::vector<float> levels;
    for (const float sumOfSquares :
         frameSumsOfSquares(processor.sampleSource, processor.totalSamples)) {
        // Digital silence says nothing about how loud the speech is.
        if (sumOfSquares != 0) {
            levels.push_back(levelOf(sumOfSquares));
        }
    }
    if (levels.empty()) {
        return highestThreshold;
    }
    const std::size_t percentile =
        std::min(levels.size() - 1, static_cast<std::size_t>(0.75 * levels.size()));
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(percentile),
                     levels.end());
    return std::clamp(levels[percentile] * thresholdShare, lowestThreshold, highestThreshold);
}

double speechLikeSeconds(const ChunkProcessor& processor, std::int64_t from, std::int64_t to,
                         float threshold) {
    // A gap is short: its frames are read one at a time.
    std::vector<float> buffer(frameSamples);
    int speechFrames = 0;
    for (std::int64_t start = from; start + frameSamples <= to; start += frameSamples) {
        readFrames(processor.sampleSource, start, 1, buffer);
        float sumOfSquares = 0;
        sumsOfSquares(buffer.data(), frameSamples, 1, &sumOfSquares);
        speechFrames += levelOf(sumOfSquares) > threshold ? 1 : 0;
    }
    return speechFrames * secondsPerFrame;
}

std::vector<ChunkToken> repairSeamGaps(
    const ChunkProcessor& processor, std::vector<ChunkToken> tokens, AsrManager& recognizer,
    int decoderLayers, std::int64_t maxModelSamples, double minGapSeconds, float speechRmsThreshold,
    const std::optional<ChunkProcessor::TokenIdSet>& spliceSafeTokenIds,
    const TokenVocabulary& vocabulary, std::optional<Language> language) {
    const std::int64_t minimumGapFrames =
        std::max<std::int64_t>(2, static_cast<std::int64_t>(minGapSeconds / secondsPerFrame));
    const RepairWindow window{
        .processor = processor,
        .recognizer = recognizer,
        .decoderLayers = decoderLayers,
        .maxModelSamples = maxModelSamples,
        .windowSamples = std::max(
            frameSamples, (maxModelSamples - windowMarginSamples) / frameSamples * frameSamples),
        .spliceSafeTokenIds = spliceSafeTokenIds,
        .vocabulary = vocabulary,
        .language = language,
    };
    std::set<std::int64_t> attemptedGaps;
    int redecodedGaps = 0;
    for (int pass = 0; pass < maximumPasses; ++pass) {
        if (tokens.size() < 2) {
            return tokens;
        }
        std::vector<ChunkToken> harvest;
        for (std::size_t i = 0; i + 1 < tokens.size() && redecodedGaps < maximumRedecodedGaps;
             ++i) {
            const std::int64_t gapStart =
                std::int64_t{tokens[i].timestamp} + std::max(tokens[i].duration, 1);
            const std::int64_t gapEnd = tokens[i + 1].timestamp;
            if (gapEnd - gapStart < minimumGapFrames || attemptedGaps.contains(gapStart)) {
                continue;
            }
            const std::int64_t startSample = gapStart * frameSamples;
            const std::int64_t endSample = std::min(gapEnd * frameSamples, processor.totalSamples);
            if (startSample >= endSample ||
                speechLikeSeconds(processor, startSample, endSample, speechRmsThreshold) <
                    speechNeededSeconds) {
                continue;
            }
            attemptedGaps.insert(gapStart);
            const auto found = redecodeGap(window, tokens, i, gapStart, gapEnd);
            ++redecodedGaps;
            harvest.insert(harvest.end(), found.begin(), found.end());
        }
        if (harvest.empty()) {
            return tokens;
        }
        tokens.insert(tokens.end(), harvest.begin(), harvest.end());
        std::stable_sort(
            tokens.begin(), tokens.end(),
            [](const ChunkToken& a, const ChunkToken& b) { return a.timestamp < b.timestamp; });
    }
    return tokens;
}

}  // namespace sonavex::SeamGapRepair
