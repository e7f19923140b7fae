/*
 * Measures loudness in short windows and picks cut points from the levels. splitPoint computes the
 * window levels, derives the quiet threshold from them and looks for the longest quiet run; when
 * that finds nothing and a cut is forced, forcedSplit takes the quietest stretch of the second
 * half. Positions are window indices throughout, and only splitAt turns them into sample offsets.
 */
#include "TalvoroKit/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Platform/DSP/VectorRMS.h"

namespace talvoro::kit {

namespace {

// Has to match the divisor in windowSize, or seconds would be turned into the wrong window
// indices.
constexpr double kWindowsPerSecond = 20;
constexpr float kQuietFloor = 0.006f;

// The window index of the middle of the run f...g: the later middle one for an even count.
std::int64_t middle(std::size_t first, std::size_t last) {
    // Windows 4 to 7 give (4 + 7 + 1) / 2 = 6, and 4 to 6 give 5.
    return static_cast<std::int64_t>((first + last + 1) / 2);
}

AudioAnalysis::Split splitAt(std::size_t first, std::size_t last, std::int64_t window,
                             double pause) {
    // The offset is the first sample of the middle window: window 6 with 800 samples per window
    // gives 4800.
    return {window * middle(first, last), pause};
}

// The longest run of windows that pass, from `begin` on, the earliest on ties; none when no
// window passes.
template <typename Passes>
std::optional<std::pair<std::size_t, std::size_t>> longestRun(std::span<const float> levels,
                                                              std::size_t begin,
                                                              const Passes& passes) {
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t index = begin;
    while (index < levels.size()) {
        if (!passes(levels[index])) {
            ++index;
            continue;
        }
        std::size_t last = index;
        while (last + 1 < levels.size() && passes(levels[last + 1])) {
            ++last;
        }
        if (!best || last - index > best->second - best->first) {
            best = std::pair{index, last};
        }
        index = last + 1;
    }
    return best;
}

// The cut in the quietest stretch of the second half, when a cut must be made.
std::optional<AudioAnalysis::Split> forcedSplit(std::span<const float> levels,
                                                std::int64_t window) {
    const std::size_t count = levels.size();
    const std::size_t half = count / 2;
    // Sorts a copy, because the run search below needs the levels in their order in time.
    std::vector<float> sorted(levels.begin() + static_cast<std::ptrdiff_t>(half), levels.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // With 30 windows in the second half this is index 3; with fewer than 10 it is the quietest
    // level.
    const float tenthPercentile = sorted[std::min(n / 10, n - 1)];
    const float limit = 1.5f * tenthPercentile;
    // Equality has to pass: in pure silence the limit is 0, and so are the levels.
    const auto run = longestRun(levels, half, [limit](float level) { return level <= limit; });
    if (!run) {
        return std::nullopt;
    }
    return splitAt(run->first, run->second, window, 0);
}

}  // namespace

std::int64_t AudioAnalysis::windowSize(int sampleRate) {
    // Below 20 Hz the division would give 0, but windowLevels divides by this size and
    // peakWindowRMS steps by it. Other rates round down: 11025 Hz gives 551 samples.
    return sampleRate < 40 ? 1 : sampleRate / 20;
}

std::vector<float> AudioAnalysis::windowLevels(std::span<const float> samples, int sampleRate) {
    const auto window = static_cast<std::size_t>(windowSize(sampleRate));
    const std::size_t count = samples.size() / window;
    std::vector<float> levels(count);
    for (std::size_t index = 0; index < count; ++index) {
        levels[index] = platform::dsp::rootMeanSquare(samples.subspan(index * window, window));
    }
    return levels;
}

float AudioAnalysis::peakWindowRMS(std::span<const float> samples, int sampleRate) {
    const auto window = static_cast<std::size_t>(windowSize(sampleRate));
    float peak = 0;
    for (std::size_t start = 0; start < samples.size(); start += window) {
        const std::size_t length = std::min(window, samples.size() - start);
        peak = std::max(peak, platform::dsp::rootMeanSquare(samples.subspan(start, length)));
    }
    return peak;
}

float AudioAnalysis::quietLevel(std::span<const float> levels) {
    if (levels.empty()) {
        return kQuietFloor;
    }
    std::vector<float> sorted(levels.begin(), levels.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    // With 100 levels this is index 90, so the nine loudest windows do not raise the threshold.
    const auto percentile = static_cast<std::size_t>(std::floor(static_cast<double>(count) * 0.9));
    // A percentile level of 0.2 gives 0.02, while 0.03 would give 0.003 and is raised to the
    // floor.
    return std::max(sorted[std::min(count - 1, percentile)] * 0.1f, kQuietFloor);
}

std::optional<AudioAnalysis::Split> AudioAnalysis::splitPoint(std::span<const float> samples,
                                                              double earliest, double minPause,
                                                              bool force, int sampleRate) {
    const auto levels = windowLevels(samples, sampleRate);
    if (levels.empty()) {
        return std::nullopt;
    }
    const std::int64_t window = windowSize(sampleRate);
    const std::size_t count = levels.size();
    const float quiet = quietLevel(levels);
    const auto isQuiet = [quiet](float level) { return level < quiet; };
    // Rounded up, so that a pause is not accepted too short: 0.12 seconds is 2.4 windows and needs
    // 3. Zero or less lets a quiet run of any length qualify.
    const double needed = std::ceil(minPause * kWindowsPerSecond);
    const std::size_t minWindows = needed > 0 ? static_cast<std::size_t>(needed) : 0;
    // Rounded down: 1.27 seconds is 25.4 windows, so the search starts at window 25. The clamp to
    // the count makes a start past the end skip the search. A quiet run already under way at the
    // start counts only from there.
    const double first = std::trunc(earliest * kWindowsPerSecond);
    const std::size_t start =
        first > 0 ? static_cast<std::size_t>(std::min(first, static_cast<double>(count))) : 0;

    // The pause search: a run that reaches the last window may not have ended yet, so it is
    // never used, and it ends the search.
    std::optional<std::pair<std::size_t, std::size_t>> best;
    bool reachedEnd = false;
    std::size_t index = start;
    while (index < count && !reachedEnd) {
        if (!isQuiet(levels[index])) {
            ++index;
            continue;
        }
        std::size_t last = index;
        while (last + 1 < count && isQuiet(levels[last + 1])) {
            ++last;
        }
        if (last == count - 1) {
            reachedEnd = true;
            break;
        }
        const std::size_t length = last - index + 1;
        if (length >= minWindows && (!best || length > best->second - best->first + 1)) {
            best = std::pair{index, last};
        }
        index = last + 1;
    }
    if (best) {
        // Both ends belong to the run: windows 10 to 15 are six, or 0.3 seconds.
        const double pause =
            static_cast<double>(best->second - best->first + 1) / kWindowsPerSecond;
        return splitAt(best->first, best->second, window, pause);
    }
    // The forced cut ignores `earliest` and `minPause`, and unlike the search above it may use a
    // run that reaches the last window.
    if (force && count > 4) {
        return forcedSplit(levels, window);
    }
    return std::nullopt;
}

}  // namespace talvoro::kit
