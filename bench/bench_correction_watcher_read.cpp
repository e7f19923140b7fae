// One read of the correction watcher on a field of 20,000 UTF-16 units, the most it reads: the
// field's length, value and placeholder asked of the accessibility service (the simulated
// desktop, so that no application's own time is counted), the value normalized and the
// watched stretch cut out of it with `span`. Its peer is a plain copy of the field's text,
// the least any read must do; both are timed in the same run and reported with their ratio.
//
// Two fields: prose with the dictation in its middle, and one sentence repeated, where the
// contexts around the dictation occur hundreds of times and `span` must choose among them.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>

#include "ElapsedTime.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/Accessibility/AccessibilityNames.h"
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"
#include "Talvoro/CorrectionStretch.h"

namespace {

namespace accessibility = platform::accessibility;
namespace correction = talvoro::correction;
using platform::desktop::FieldKind;
using platform::desktop::SimulatedDesktop;

constexpr std::size_t kFieldUnits = 20000;
const std::u16string kDictation = u"see you at the cafe";

// `filler` repeated around the dictation (edited by the user) to exactly kFieldUnits units.
std::u16string fieldText(const std::u16string& filler) {
    const std::u16string edited = u" see you, at the cafe! ";
    std::u16string before;
    while (before.size() < (kFieldUnits - edited.size()) / 2) {
        before += filler;
    }
    std::u16string text = before + edited;
    while (text.size() < kFieldUnits) {
        text += filler;
    }
    text.resize(kFieldUnits);
    return text;
}

// What the watcher does on each read of its field.
std::optional<std::u16string> readWithSpan(accessibility::Accessibility& service,
                                           const accessibility::Element& field,
                                           correction::WatchedStretch& stretch) {
    const auto count = accessibility::integerAttribute(service, field,
                                                       accessibility::kAttributeNumberOfCharacters);
    if (!count || *count > static_cast<std::int64_t>(kFieldUnits)) {
        return std::nullopt;
    }
    const auto value =
        accessibility::stringAttribute(service, field, accessibility::kAttributeValue);
    if (!value) {
        return std::nullopt;
    }
    const auto placeholder =
        accessibility::stringAttribute(service, field, accessibility::kAttributePlaceholderValue);
    if (placeholder && *placeholder == *value) {
        return std::u16string();
    }
    return correction::span(stretch, correction::normalize(*value));
}

void run(benchmark::State& state, const std::u16string& filler) {
    SimulatedDesktop desktop;
    const std::int32_t editor = desktop.launch("com.example.editor", "Editor");
    const auto fieldID = desktop.addField(editor, FieldKind::multiLine, u"Write here");
    desktop.focus(fieldID);
    const std::u16string original = fieldText(filler);
    // The watch located the dictation as pasted, before the user's edit.
    std::u16string pasted = original;
    pasted.replace(pasted.find(u" see you, at the cafe! "), 23, u" " + kDictation + u" ");
    pasted.resize(kFieldUnits);
    desktop.setText(fieldID, pasted);
    desktop.setCursor(fieldID,
                      static_cast<std::int64_t>(pasted.find(kDictation) + kDictation.size()));

    accessibility::Accessibility& service = desktop.accessibility();
    const auto field = accessibility::elementAttribute(service, service.applicationElement(editor),
                                                       accessibility::kAttributeFocusedUIElement);
    const auto selection =
        accessibility::rangeAttribute(service, *field, accessibility::kAttributeSelectedTextRange);
    auto located =
        correction::locateStretch(correction::normalize(pasted), correction::normalize(kDictation),
                                  selection ? std::optional(selection->location) : std::nullopt);
    if (!field || !located) {
        state.SkipWithError("the dictation was not located");
        return;
    }
    desktop.setText(fieldID, original);

    constexpr int kRounds = 20;
    double readSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        readSeconds += bench::secondsOf([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto stretch = readWithSpan(service, *field, *located);
                benchmark::DoNotOptimize(stretch);
            }
        });
        copySeconds += bench::secondsOf([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::u16string copy = original;
                benchmark::DoNotOptimize(copy.data());
                benchmark::ClobberMemory();
            }
        });
    }
    auto check = readWithSpan(service, *field, *located);
    if (!check || *check != u"see you, at the cafe!") {
        state.SkipWithError("the read did not find the edited stretch");
        return;
    }
    const double reads = static_cast<double>(state.iterations()) * kRounds;
    state.counters["read_us"] = readSeconds / reads * 1e6;
    state.counters["copy_us"] = copySeconds / reads * 1e6;
    state.counters["ratio_to_copy"] = readSeconds / copySeconds;
}

void BM_ReadWithSpanInProse(benchmark::State& state) {
    run(state,
        u"The quarterly figures came in later than planned, so the team met again "
        u"on Thursday to go over them line by line.\n");
}

void BM_ReadWithSpanInARepeatedSentence(benchmark::State& state) {
    run(state, u"we meet at the cafe at noon. ");
}

BENCHMARK(BM_ReadWithSpanInProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithSpanInARepeatedSentence)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
