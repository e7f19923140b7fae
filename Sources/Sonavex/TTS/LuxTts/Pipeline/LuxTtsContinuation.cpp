/*
 * Turns one long utterance into spans that are spoken one after another, and measures the pauses
 * in what was generated. A token cap taken from the prompt's pace bounds the cutting of the ids,
 * and pause marks found in the text are shared out over the resulting span lengths. On the audio
 * side, speech runs are found first and the gaps between them are then counted in the same window
 * units. Nothing is kept between calls; the two functions that change audio work in place on the
 * caller's vector.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>

#include "Platform/DSP/VectorProducts.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/Shared/AudioJoin.h"

namespace sonavex::LuxTtsContinuation {

namespace {

namespace lux = LuxTtsConstants;

// Usable token slots: one of the 256 stays free for the pad row.
constexpr std::int64_t luxTtsUsableSlots = lux::maxTokens - 1;
// The same hop the mel extractor uses, so a prompt fitted to whole frames gives exactly that many
// mel frames there.
constexpr std::int64_t luxTtsSamplesPerPromptFrame = lux::hopLength;
// Windows of speech analysis per second (10 ms each) and the shortest run of speech.
constexpr int luxTtsWindowsPerSecond = 100;
constexpr double luxTtsMinimumSpeechSeconds = 0.05;

// Marks that can make the voice pause without a pause token.
constexpr std::array<std::string_view, 8> luxTtsPauseMarks{"\u2026", "\"", "(",      ")",
                                                           "[",      "]",  "\u00ab", "\u00bb"};

// Windows of at least `seconds` at the rate: max(1, ⌈rate × seconds ÷ window⌉).
std::int64_t luxTtsWindowsOf(double seconds, int sampleRate, std::int64_t windowSize) {
    // Rounding up keeps a run from passing while shorter than asked: at 22050 Hz a window is 220
    // samples, 0.05 s is 1102.5 samples or 5.01 windows, so 6 are required.
    const double windows =
        std::ceil(static_cast<double>(sampleRate) * seconds / static_cast<double>(windowSize));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(windows));
}

}  // namespace

// A slow prompt lowers the cap. With 300 frames for 60 tokens the pace is 5 frames per token, 468
// ÷ 5 = 93.6 gives 93 tokens, and that wins over min(195, 102) = 102.
std::int64_t maxSpanTokens(std::int64_t promptFrames, std::int64_t promptTokenCount, double speed) {
    std::int64_t cap =
        std::min<std::int64_t>(luxTtsUsableSlots - promptTokenCount, lux::continuationSpanTokens);
    if (promptFrames >= 1 && promptTokenCount >= 1 && speed > 0.0) {
        const double framesPerToken =
            static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount);
        const double byBudget =
            std::floor(speed * lux::continuationSpanFrameBudget / framesPerToken);
        // Compared in double and cast only when smaller, so a huge or infinite budget never
        // reaches the integer conversion.
        if (byBudget < static_cast<double>(cap)) {
            cap = static_cast<std::int64_t>(byBudget);
        }
    }
    // A prompt that fills all the slots makes the cap zero or negative; callers still get a length
    // that moves forward.
    return std::max<std::int64_t>(cap, 1);
}

// Ten ids with a maximum of 4 and no boundaries need 3 spans: the first even share is round(10 ÷
// 3) = 3, the next is round(7 ÷ 2) = 4, and the last span takes the 3 left, giving ends 3, 7 and
// 10.
std::vector<std::vector<std::int64_t>> chunks(std::span<const std::int64_t> tokenIds,
                                              std::int64_t maxTokens,
                                              const TokenIdSet& boundaryTokenIds) {
    const std::int64_t a = std::max<std::int64_t>(maxTokens, 1);
    const auto b = static_cast<std::int64_t>(tokenIds.size());
    if (b == 0) {
        return {};
    }
    const auto span = [&](std::int64_t from, std::int64_t to) {
        return std::vector<std::int64_t>(tokenIds.begin() + from, tokenIds.begin() + to);
    };
    // Returning here also leaves a < b, so the rounding-up sum below cannot overflow however large
    // the maximum is.
    if (a >= b) {
        return {span(0, b)};
    }
    const std::int64_t spanCount = (b + a - 1) / a;
    const std::int64_t radius = std::max<std::int64_t>(a, 4) / 4;
    std::vector<std::vector<std::int64_t>> spans;
    spans.reserve(static_cast<std::size_t>(spanCount));
    std::int64_t start = 0;
    for (std::int64_t i = 0; i + 1 < spanCount; ++i) {
        // The share is worked out anew from what is left, so a cut moved to a boundary is evened
        // out over the spans that follow.
        const std::int64_t ideal = start + std::llround(static_cast<double>(b - start) /
                                                        static_cast<double>(spanCount - i));
        const std::int64_t following = spanCount - i - 1;
        // An earlier end would leave more ids than the following spans can hold at a ids each;
        // start + 1 keeps this span from being empty.
        const std::int64_t earliest = std::max(start + 1, b - a * following);
        // A later end would leave some following span without an id, or make this one longer than
        // a. Since the ids left always number between one and a per remaining span, earliest never
        // passes latest.
        const std::int64_t latest = std::min(b - following, start + a);
        std::int64_t end = std::min(latest, std::max(earliest, ideal));
        std::int64_t nearest = -1;
        // j is an exclusive end, so the id that closes the span is at j - 1; earliest is at least
        // 1, which keeps that index valid.
        for (std::int64_t j = std::max(ideal - radius, earliest);
             j <= std::min(ideal + radius, latest); ++j) {
            const bool afterBoundary =
                boundaryTokenIds.contains(tokenIds[static_cast<std::size_t>(j - 1)]);
            // The strict comparison on a rising j is what keeps the smaller end when two are
            // equally near.
            if (afterBoundary && (nearest < 0 || std::abs(j - ideal) < std::abs(nearest - ideal))) {
                nearest = j;
            }
        }
        if (nearest >= 0) {
            end = nearest;
        }
        spans.push_back(span(start, end));
        start = end;
    }
    spans.push_back(span(start, b));
    return spans;
}

std::int64_t expectedPauseCount(std::span<const std::int64_t> ids, const TokenIdSet& pauseTokenIds,
                                const TokenIdSet& boundaryTokenIds) {
    std::size_t end = ids.size();
    // A pause id at the very end is dropped too when it is also a boundary id, because silence
    // after the last word is not an inner pause.
    while (end > 0 && boundaryTokenIds.contains(ids[end - 1])) {
        --end;
    }
    return std::count_if(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](std::int64_t id) { return pauseTokenIds.contains(id); });
}

// "Hi... (ok)" has 10 characters and gives 0.2 for the dots, 0.6 for "(" and 0.9 for ")". Empty
// text never enters the loop, so n = 0 is never divided by.
std::vector<double> textPausePositions(std::string_view text) {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    const std::size_t n = characters.size();
    std::vector<double> positions;
    for (std::size_t i = 0; i < n;) {
        const double position = static_cast<double>(i) / static_cast<double>(n);
        // Tested before the single marks and skipped as a whole; one or two dots alone add
        // nothing, while six dots count twice.
        if (i + 2 < n && characters[i] == "." && characters[i + 1] == "." &&
            characters[i + 2] == ".") {
            positions.push_back(position);
            i += 3;
            continue;
        }
        if (std::find(luxTtsPauseMarks.begin(), luxTtsPauseMarks.end(), characters[i]) !=
            luxTtsPauseMarks.end()) {
            positions.push_back(position);
        }
        ++i;
    }
    return positions;
}

// Maps character fractions onto tokens as if tokens were spread evenly over the text. For lengths
// 3 and 5, position 0.25 becomes token 2 in the first span and 0.375 becomes token 3, the first of
// the second span.
std::vector<std::int64_t> spanPauseAllowances(std::span<const std::int64_t> spanLengths,
                                              std::span<const double> positions) {
    std::vector<std::int64_t> allowances(spanLengths.size(), 0);
    if (spanLengths.empty()) {
        return allowances;
    }
    const std::int64_t total =
        std::accumulate(spanLengths.begin(), spanLengths.end(), std::int64_t{0});
    if (total <= 0) {
        return allowances;
    }
    for (const double position : positions) {
        // Truncated toward zero, clamped in double so that no position leaves the integers.
        const double scaled = std::isnan(position) ? 0.0 : std::trunc(position * total);
        const auto token =
            static_cast<std::int64_t>(std::clamp(scaled, -1.0, static_cast<double>(total)));
        // Stays on the last span when the loop finds none, as for position 1.0, whose token equals
        // the total.
        std::size_t span = spanLengths.size() - 1;
        std::int64_t spanStart = 0;
        for (std::size_t j = 0; j < spanLengths.size(); ++j) {
            if (token < spanStart + spanLengths[j]) {
                span = j;
                break;
            }
            spanStart += spanLengths[j];
        }
        ++allowances[span];
    }
    return allowances;
}

void fitPromptLength(std::vector<float>& samples, std::int64_t frames) {
    // Resizing keeps the beginning, so both the cut and the zeros fall at the end.
    samples.resize(
        static_cast<std::size_t>(std::max<std::int64_t>(frames, 0) * luxTtsSamplesPerPromptFrame),
        0.0f);
}

bool endsWithPausePunctuation(std::span<const std::int64_t> ids, const TokenIdSet& pauseTokenIds,
                              const TokenIdSet& boundaryTokenIds) {
    // Walks back to the first id that decides. Pause is tested before boundary because an id may
    // be in both sets; a comma followed by a space gives true, while no ids or only spaces give
    // false.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const bool pause = pauseTokenIds.contains(*id);
        if (pause || !boundaryTokenIds.contains(*id)) {
            return pause;
        }
    }
    return false;
}

SpeechRuns speechRuns(std::span<const float> samples, int sampleRate) {
    if (sampleRate <= 0 || samples.empty()) {
        return {{}, 1};
    }
    const std::int64_t window =
        sampleRate < luxTtsWindowsPerSecond ? 1 : sampleRate / luxTtsWindowsPerSecond;
    // Only rates of 100 Hz or more get here, as a one-sample window always fits, so the size
    // returned equals window.
    if (static_cast<std::int64_t>(samples.size()) < window) {
        return {{}, sampleRate / luxTtsWindowsPerSecond};
    }
    // One pass: each window's sum of squares and largest magnitude while it is in cache, then
    // the threshold from the peak of them all and of the partial window after them.
    const auto fullWindows = static_cast<std::int64_t>(samples.size()) / window;
    std::vector<float> meanSquares(static_cast<std::size_t>(fullWindows));
    float peak = 0.0f;
    for (std::int64_t i = 0; i < fullWindows; ++i) {
        const platform::dsp::SquaresAndPeak measured =
            platform::dsp::squaresAndPeak(samples.subspan(static_cast<std::size_t>(i * window),
                                                          static_cast<std::size_t>(window)));
        meanSquares[static_cast<std::size_t>(i)] = measured.squares / static_cast<float>(window);
        peak = std::max(peak, measured.peak);
    }
    // The tail can raise the peak, and with it the threshold, though it never becomes a speech
    // window itself.
    peak = std::max(peak, platform::dsp::squaresAndPeak(
                              samples.subspan(static_cast<std::size_t>(fullWindows * window)))
                              .peak);
    if (!(peak > 0.0f)) {
        return {{}, window};
    }
    // Mean squares are powers, hence the division by 10 and the squared peak: a peak of 0.5 gives
    // 0.25 × 10^-4.5, about 7.9e-6.
    const float threshold = peak * peak * std::pow(10.0f, lux::pauseFloorDb / 10.0f);
    const std::int64_t minimumRun = luxTtsWindowsOf(luxTtsMinimumSpeechSeconds, sampleRate, window);
    SpeechRuns speech{{}, window};
    std::int64_t runStart = -1;
    // One step past the last window counts as unvoiced, which closes a run still open at the end.
    for (std::int64_t i = 0; i <= fullWindows; ++i) {
        const bool voiced = i < fullWindows && meanSquares[static_cast<std::size_t>(i)] > threshold;
        if (voiced && runStart < 0) {
            runStart = i;
        } else if (!voiced && runStart >= 0) {
            if (i - runStart >= minimumRun) {
                speech.runs.push_back({runStart, i});
            }
            runStart = -1;
        }
    }
    return speech;
}

// The rate must be the one given to speechRuns, since the runs carry only their window size. A
// burst too short to be kept there leaves a single wider gap here, so it does not split a pause in
// two.
std::int64_t innerPauseCount(const SpeechRuns& speech, int sampleRate) {
    if (speech.runs.size() < 2) {
        return 0;
    }
    const std::int64_t minimumGap = luxTtsWindowsOf(lux::pauseMinimumSeconds, sampleRate,
                                                    std::max<std::int64_t>(speech.windowSize, 1));
    std::int64_t pauses = 0;
    for (std::size_t i = 1; i < speech.runs.size(); ++i) {
        if (speech.runs[i].start - speech.runs[i - 1].end >= minimumGap) {
            ++pauses;
        }
    }
    return pauses;
}

void appendWithCrossfade(std::span<const float> slice, std::vector<float>& output,
                         std::int64_t crossfadeSamples) {
    // A negative length would turn into a huge unsigned one, so it is raised to zero first.
    appendCrossfaded(slice, output,
                     static_cast<std::size_t>(std::max<std::int64_t>(crossfadeSamples, 0)));
}

}  // namespace sonavex::LuxTtsContinuation
