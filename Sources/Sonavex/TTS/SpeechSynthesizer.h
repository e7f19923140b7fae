#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/SynthesisProgress.h"
#include "Sonavex/TTS/SynthesizedAudio.h"

namespace sonavex {

// A voice as the synthesizers take it: by a preset's name, or by a recording to speak like.
struct SynthesisVoice {
    // A preset voice or speaker of the family; empty for the family's default.
    std::string name{};
    // A recording of the voice, for a family that clones one (StyleTTS2's reference, LuxTTS's
    // prompt), and what it says, for a family that needs that too (LuxTTS; phonemes when the
    // request's input is phonemes).
    std::filesystem::path recording{};
    std::string transcript{};
};

// What a caller asks any synthesizer for. A field the family has no use for is ignored; each
// manager's header says which it reads.
struct SpeechSynthesisRequest {
    enum class Input { text, phonemes };

    // The text to speak, or phonemes in the family's alphabet where it takes them.
    std::string text{};
    Input input = Input::text;
    SynthesisVoice voice{};
    // None: the family's default pace.
    std::optional<float> speed{};
    // Seeds the family's random draws: equal requests give equal samples. Two families differ:
    // Kokoro draws nothing at random (its samples follow from the rest of the request), and
    // Supertonic-3 draws its noise from an unseeded source, so two equal requests to it give
    // different samples.
    std::uint64_t seed = 0;
    // A language code, for a family that speaks several per manager; none: its default.
    std::optional<std::string> language{};
};

// The one interface every synthesizer's manager implements beside its own calls, which it
// forwards to: a request in, mono samples and their rate out. The rate is the one the family
// produces (24 kHz; Supertonic-3 44.1 kHz, LuxTTS 48 kHz), set by each.
//
// Calling order: loadModels(), then any number of speak(). A family that loads on first use
// (Chatterbox, Chatterbox Nano, NeuTTS, Kokoro) also speaks without loadModels(); the others
// (Corvina, StyleTTS2, Supertonic-3, LuxTTS, Pocket, Tessaro) fail with their not-initialized
// error (Pocket's is modelNotFound "PocketTTS model not initialized") and speak once loaded.
// A family's own cleanup() unloads, and loadModels() loads again; Chatterbox, Chatterbox Nano and
// NeuTTS have none and keep their models for the manager's life, and Pocket's only makes it not
// ready, keeping its models.
//
// Actor rule: every manager behind the door is an actor. Its calls run one at a time, but a call
// gives the manager up while models run, so two calls on one manager may overlap; each then
// returns exactly the samples it would have returned alone (Supertonic-3, whose draws are
// unseeded, gives samples that no other call disturbs). speak() runs on the calling thread: the
// progress handler is called there and the cancellation checked is that thread's task's.
//
// What every synthesizer does with
//   - phonemes handed to a family that speaks only text (Supertonic-3, Pocket, Chatterbox,
//     Chatterbox Nano, NeuTTS): refuses them first, before any model runs, with TTSError
//     processingFailed naming the family ("NeuTTS speaks text, not phonemes"). Corvina,
//     StyleTTS2, LuxTTS, Kokoro and Tessaro take phonemes in their own alphabets.
//   - empty text, or text of white space only (phonemes alike): refuses it with its family's
//     error before any model runs; the error is named in each manager's header.
//   - text over what one pass holds: a chunking synthesizer cuts it into chunks (the shared loop,
//     Shared/ChunkedSynthesis.h) and joins their audio; a one-request synthesizer (Chatterbox,
//     Chatterbox Nano, NeuTTS), and StyleTTS2 for phonemes, refuses it with its family's
//     too-long error (StyleTTS2's noBucketAvailable) before decoding. Supertonic-3 refuses a
//     single word that alone is longer than a pass (textTooLong), and LuxTTS a prompt whose pace
//     leaves spans too short to cut into (inputTooLong).
//   - progress: one report after every chunk of the plan, in order, the last (fraction 1) once
//     the whole recording is made; a one-request synthesizer's plan is one chunk.
//   - cancellation of the calling task: checked before every chunk, and between the decode steps
//     of a one-request synthesizer. A cancelled call throws platform::concurrency
//     ::CancellationError and returns no audio, partial or otherwise.
//   - a model that fails (its prediction throws, an output is missing or malformed): the call
//     fails with its family's error and returns nothing; the models stay loaded and the next
//     call works. Pocket, Chatterbox, Chatterbox Nano and NeuTTS differ for a prediction that
//     throws: they pass the model runtime's error on unchanged, as their callers expect (a
//     missing or malformed output is still their family's error).
class SpeechSynthesizer {
  public:
    virtual ~SpeechSynthesizer() = default;

    // Loads the family's models (downloading them when missing) with its default choices;
    // nothing when they are loaded. The family's errors pass through.
    virtual void loadModels() = 0;

    // The request spoken. `progress`, when given, hears of every chunk done.
    SynthesizedAudio speak(const SpeechSynthesisRequest& request,
                           const SynthesisProgressHandler& progress = {}) {
        return speakRequest(request, progress);
    }

  private:
    virtual SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                          const SynthesisProgressHandler& progress) = 0;
};

// Whether the text holds nothing but Unicode white space (line breaks included), or nothing at
// all. Ill-formed UTF-8 reads as U+FFFD, which is not white space.
bool isBlankText(std::string_view text);

}  // namespace sonavex
