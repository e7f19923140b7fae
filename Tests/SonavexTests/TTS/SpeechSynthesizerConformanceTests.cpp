// What every synthesizer behind the synthesis door promises, checked on each over the stand-ins
// its own tests use, reached only through SpeechSynthesizer: speaking before loadModels(),
// phonemes, empty text, text over several chunks at the family's rate, cancellation before the
// first chunk and between two, a model that fails and the manager working again, two calls at
// once, and progress. A new synthesizer is a new row.

#include "Sonavex/TTS/SpeechSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxManager.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoManager.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/Corvina/CorvinaManager.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"
#include "Sonavex/TTS/NeuTts/NeuTtsManager.h"
#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsManager.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Manager.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3TextChunker.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Manager.h"
#include "Sonavex/TTS/TTSError.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "Sonavex/TTS/Tessaro/TessaroManager.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxLanguageModel.h"
#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"
#include "SonavexTestSupport/ScriptedCorvinaModels.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"
#include "SonavexTestSupport/ScriptedRovizeRudStages.h"
#include "SonavexTestSupport/ScriptedStyleTTS2Models.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "SonavexTestSupport/ScriptedTessaroModels.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace speech_synthesizer_conformance {

namespace fs = std::filesystem;
using platform::concurrency::CancellationError;
using platform::concurrency::CancellationScope;
using platform::ml::MLComputeUnits;
using testsupport::recordedFailureOf;
using Input = SpeechSynthesisRequest::Input;
using Call = std::function<void()>;
using Speak = std::function<SynthesizedAudio()>;

// A switch the test throws and the stand-ins read while they predict.
using Flag = std::shared_ptr<std::atomic<bool>>;
// Something a stand-in runs between two decode steps, once the test has set it.
using Hook = std::shared_ptr<std::function<void()>>;
// The calls a stand-in has answered.
using Counter = std::shared_ptr<std::atomic<std::size_t>>;

Flag newFlag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// Shared in the same way as the flag. It only ever counts up, over all the calls of a test, so a
// case that wants the steps of one call must take a difference.
Counter newCounter() {
    return std::make_shared<std::atomic<std::size_t>>(0);
}

// The pointer is set from the start but the function behind it may be empty, and calling an empty
// std::function throws std::bad_function_call. The check makes an unset hook a step that does
// nothing.
void runHook(const Hook& hook) {
    if (*hook) {
        (*hook)();
    }
}

// A compiled model in `folder`, as ModelHubFixture::publishModel puts one on the hub.
void writeConformanceModel(const fs::path& folder, const std::string& model) {
    // The model name picks the program written into the folder and need not match the folder's own
    // name. The weights are 4096 bytes of filler.
    platform::ml::writeProgrammaticModelFolder(folder, model);
    fs::create_directories(folder / "weights");
    platform::files::writeAtomically(folder / "weights/weight.bin", std::string(4096, 'w'));
}

// A file, written as ModelHubFixture::publishFile writes it: only read back within the test, so
// not flushed to the disk.
void writeConformanceFile(const fs::path& file, std::string_view contents) {
    // An output stream does not create missing folders; without this line the open would fail and
    // the write would be lost without an error.
    fs::create_directories(file.parent_path());
    // Binary mode and an explicit length keep line endings and zero bytes as they are, which the
    // binary tables and voices need.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A file of `repo` on the hub.
void publishConformanceFile(const fs::path& served, Repo repo, std::string_view path,
                            std::string_view contents) {
    // `path` has to be relative, since joining an absolute path would discard the served folder
    // and the repository before it.
    writeConformanceFile(served / std::string(remotePath(repo)) / std::string(path), contents);
}

// The folder of `repo` in the synthesis models cache, where a finished download leaves its
// files. The two Chatterbox rows start from a complete cache: their tables of tens of megabytes
// are then neither served nor fetched, and what the rows check begins after the load.
fs::path cachedRepository(Repo repo) {
    // The cache uses the repository's folder name, where the hub uses its remote path; the two
    // must not be swapped when a row moves from one to the other.
    return TtsCacheDirectory::ensureModels() / std::string(folderName(repo));
}

// One synthesizer over its stand-ins, and what the cases need to know of it.
class SynthesizerRig {
  public:
    virtual ~SynthesizerRig() = default;

    // The manager belongs to the rig, so the reference is good only as long as the rig lives.
    virtual SpeechSynthesizer& synthesizer() = 0;
    // A request of the row's voice and choices for `text`.
    virtual SpeechSynthesisRequest request(std::string text) const = 0;
    // Text the family speaks in several chunks; one request of a family that speaks one.
    virtual std::string chunkedText() const = 0;
    // The chunks the family's planner makes of it, and the samples they add up to once joined
    // by the family's rule.
    virtual std::size_t plannedChunks() = 0;
    virtual std::size_t plannedSamples() = 0;
    // The rate the returned audio must carry, written as a literal in each row so that a change in
    // the family's constant shows up.
    virtual std::int64_t sampleRate() const = 0;
    // Makes every later prediction of a model fail, or work again.
    virtual void failModels(bool failing) = 0;
    // For a one-request family: runs `hook` between two decode steps of the next call.
    virtual void betweenDecodeSteps(std::function<void()> hook) { static_cast<void>(hook); }
    // For a one-request family: text over what one request holds.
    virtual std::optional<std::string> overLimitText() const { return std::nullopt; }
    // For a one-request family: the decode steps its stand-in has answered so far, and those one
    // request of the chunked text takes.
    virtual std::size_t decodeStepsTaken() const { return 0; }
    // Compared with the steps taken only for rows that give an over-limit text, so the zero here
    // is never checked for the others.
    virtual std::size_t plannedDecodeSteps() const { return 0; }

    // Whether the family speaks without loadModels(), loading on first use.
    virtual bool loadsOnFirstUse() const { return false; }
    // For a family that does not: the error of speak() before loadModels().
    virtual void expectNotLoadedError(const Call& call) const {
        // The default fails the test, so a new row must either override this or say that it loads
        // on first use.
        static_cast<void>(call);
        ADD_FAILURE() << "the row names no error for a manager not loaded";
    }
    // For a family that speaks only text: the error phonemes get.
    virtual std::optional<TTSError> phonemesRefusal() const { return std::nullopt; }
    // For a family that takes phonemes: the chunked text handed over as phonemes, which the row's
    // requests already are, or which the family's alphabet holds, is spoken as planned.
    virtual void expectChunkedTextAsPhonemes(const Speak& speak) {
        // Works unchanged for rows whose chunked text means the same when read as phonemes; a
        // family that limits phonemes differently overrides it.
        EXPECT_EQ(speak().samples.size(), plannedSamples());
    }

    // These two have no default: each family must name its own error for empty text and for a
    // failing model.
    virtual void expectEmptyTextError(const Call& call) const = 0;
    virtual void expectModelError(const Call& call) const = 0;
    // Does nothing by default, because it is called only for rows that return an over-limit text.
    // A row that adds such a text must override this too, or the refusal goes unchecked.
    virtual void expectTooLongError(const Call& call) const { static_cast<void>(call); }
};

// A model's own failure, passed on unchanged by the families whose headers say so: the error the
// stand-in threw, with its message, not one of the family's.
void expectStandInFailure(const Call& call, const std::string& message) {
    // The message is compared as well as the type, since many unrelated errors are also
    // std::runtime_error. ASSERT_TRUE leaves only this helper; the calling case runs on.
    const auto error = recordedFailureOf<std::runtime_error>(call);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what(), message);
}

// ---- Corvina: phonemes of the Kokoro vocabulary, 600 samples a frame, two frames a token.

class CorvinaRig : public SynthesizerRig {
  public:
    // The manager is given the models root, while the files below go into the variant's folder
    // under it. They are written after the manager is constructed but before any load.
    explicit CorvinaRig(const fs::path& work)
        : folder_(work / "models/corvina-8m-coreml/int8"),
          manager_(CorvinaVariant::int8, work / "models", MLComputeUnits::cpuOnly) {
        // Gives a to z the ids 1 to 26 and the space 27, so each character of the chunked text has
        // an id and none is dropped from the planned length.
        std::string vocabulary = "{";
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            vocabulary += "\"" + std::string(1, letter) + "\": " + std::to_string(letter - 'a' + 1);
            // The comma after "z" is valid JSON only because the space entry always follows the
            // loop.
            vocabulary += ", ";
        }
        vocabulary += "\" \": 27}";
        fs::create_directories(folder_);
        platform::files::writeAtomically(folder_ / "vocab.json", vocabulary);
        testsupport::corvina::writeCorvinaModels(folder_, standIn_);
        // The word lists go to the Kokoro cache under the home directory, not under the models
        // root given to the manager. The lexicon knows one word, which is enough because the row's
        // requests are phonemes.
        const fs::path kokoro = platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
        testsupport::g2p::writeEnglishG2PWords(kokoro, {});
        platform::files::writeAtomically(kokoro / "us_lexicon_cache.json",
                                         R"({"lower": {"a": ["a"]}, "caseSensitive": {}})");
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    // The seed is fixed so that repeated calls can be compared sample by sample, as the case with
    // two calls at once does.
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .input = Input::phonemes, .seed = 5};
    }
    // Each long run and the space after it fill a window of 510 exactly. The cut falls after the
    // space, which is trimmed, so the chunks hold 509, 509 and 100 phonemes.
    std::string chunkedText() const override {
        return std::string(509, 'a') + " " + std::string(509, 'b') + " " + std::string(100, 'c');
    }
    std::size_t plannedChunks() override { return chunks().size(); }
    // Encodes each chunk with the same vocabulary file the manager reads and allows 2 × 600 = 1200
    // samples an id. Any ids that the encoder itself adds are counted too.
    std::size_t plannedSamples() override {
        const auto vocabulary = RovizeRudVocab::load(folder_ / "vocab.json");
        std::size_t samples = 0;
        for (const auto& chunk : chunks()) {
            samples += vocabulary.encode(chunk).size() * 2 * 600;
        }
        return samples;
    }
    std::int64_t sampleRate() const override { return 24000; }
    // The options and the models written from them share this flag through a pointer, so it takes
    // effect after loading as well.
    void failModels(bool failing) override { standIn_.failNow->store(failing); }
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<CorvinaError>(call), CorvinaError::notInitialized());
    }
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<CorvinaError>(call),
                  CorvinaError::inputProcessingFailed("no speakable phonemes in input"));
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<CorvinaError>(call);
        ASSERT_TRUE(error);
        // Only the case is compared, so the wording of the failure may change without breaking the
        // row.
        EXPECT_EQ(error->errorCase(), CorvinaError::Case::predictionFailed);
    }

  private:
    std::vector<std::string> chunks() const {
        // The limit of 510 counts scalars here. Limit, marks and unit must match the manager's
        // own, or the planned lengths drift from the spoken ones.
        return PhonemeChunker::chunk(chunkedText(), 510,
                                     PhonemeChunker::defaultBoundaryPunctuation(), true);
    }

    fs::path folder_;
    testsupport::corvina::CorvinaStandInOptions standIn_;
    CorvinaManager manager_;
};

// ---- StyleTTS2: English text through the lexicon, 600 samples a token less a 50-sample tail.

constexpr const char* conformanceStyleLexicon = R"({
  "lower": {"hello": ["h", "ə", "l", "O"], "world": ["w", "ɜ", "ɹ", "l", "d"],
            "speech": ["s", "p", "ˈ", "i", "ʧ"]},
  "caseSensitive": {"A": ["A"]}
})";

// Speaks text through a lexicon served on the hub, in the voice of a recording written to the work
// folder. The planned length is worked out from the expected IPA, so it covers the lexicon lookup
// as well as the chunking.
class StyleTTS2Rig : public SynthesizerRig {
  public:
    StyleTTS2Rig(const fs::path& served, const fs::path& work)
        : reference_(work / "reference.wav"),
          stages_(work / "models", options()),
          manager_(work / "models", MLComputeUnits::cpuOnly) {
        // Both word sources are served from the hub folder, where the load can fetch them; the
        // stage models are written under the work folder instead.
        testsupport::g2p::writeEnglishG2PWords(served / "Brintel/kokoro-82m-coreml", {});
        publishConformanceFile(served, Repo::kokoro, "us_lexicon_cache.json",
                               conformanceStyleLexicon);
        // The recording has to exist before the first request, because each request names it as
        // the voice.
        audiotest::writeWAV(reference_, 24000, {audiotest::sine(220, 24000, 12000, 0.25f)});
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .voice = {.recording = reference_}, .seed = 9};
    }
    // Thirty phrases of 20 characters, 600 in all, built only from words in the lexicon so that
    // their phonemes are known in advance.
    std::string chunkedText() const override {
        std::string text;
        for (int i = 0; i < 30; ++i) {
            text += "hello world speech, ";
        }
        return text;
    }
    std::size_t plannedChunks() override { return chunks().size(); }
    // The 50-sample tail comes off each chunk, not once off the whole: a chunk of 100 ids gives
    // 59,950 samples. A different number of chunks therefore changes the total even when the ids
    // are the same.
    std::size_t plannedSamples() override {
        std::size_t samples = 0;
        for (const auto& chunk : chunks()) {
            samples += StyleTTS2TextCleaner::encode(chunk, true).size() * 600 - 50;
        }
        return samples;
    }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failNow_->store(failing); }
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<StyleTTS2Error>(call), StyleTTS2Error::notInitialized());
    }
    // Phonemes are spoken in one utterance: the chunked text, read as IPA, is more ids than the
    // largest bucket holds, and is refused before any model runs.
    void expectChunkedTextAsPhonemes(const Speak& speak) override {
        // With the models failing, a call that reached one would end in inferenceFailed, so the
        // bucket error shows that the size is checked first.
        failModels(true);
        // The error carries the id count of the whole text, not that of a chunk, since phonemes
        // are not split.
        EXPECT_EQ(recordedFailureOf<StyleTTS2Error>(speak),
                  StyleTTS2Error::noBucketAvailable(static_cast<std::int64_t>(
                      StyleTTS2TextCleaner::encode(chunkedText(), true).size())));
        // Turned back so that the models work again for whatever the test speaks next.
        failModels(false);
    }
    void expectEmptyTextError(const Call& call) const override {
        const auto error = recordedFailureOf<StyleTTS2Error>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), StyleTTS2Error::Case::phonemizationFailed);
        EXPECT_STREQ(error->what(), "StyleTTS2 phonemization failed: text is empty");
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<StyleTTS2Error>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), StyleTTS2Error::Case::inferenceFailed);
    }

  private:
    // Called while `stages_` is being initialised and reads `failNow_`, so the flag must stay
    // declared above the stages.
    testsupport::styletts2::StandInOptions options() const {
        testsupport::styletts2::StandInOptions options;
        options.failNow = failNow_;
        return options;
    }
    // The phonemes of the chunked text as the lexicon gives them, cut as the manager cuts them.
    std::vector<std::string> chunks() const {
        // Each phrase is again 20 characters, with the lexicon's "O" written out as two vowels and
        // the comma set off by a space. At 255 characters the 599 are cut at word spaces into
        // three chunks.
        std::string ipa;
        for (int i = 0; i < 30; ++i) {
            ipa += "həloʊ wɜɹld spˈiʧ , ";
        }
        // Takes off the space after the last comma, which ends the text.
        ipa.pop_back();
        return PhonemeChunker::chunk(ipa, 255, PhonemeChunker::defaultBoundaryPunctuation(), false);
    }

    // Declared first because the stages are built from options that copy this pointer; moved below
    // them, it would be copied before it was set.
    Flag failNow_ = newFlag();
    fs::path reference_;
    testsupport::styletts2::ScriptedStyleTTS2Models stages_;
    StyleTTS2Manager manager_;
};

// ---- Supertonic-3: a second of speech a chunk at the default pace, 0.05 s of silence between.

class Supertonic3Rig : public SynthesizerRig {
  public:
    // The last argument is a source that returns 0.5 at each call. The row's request names no
    // seed, so this constant is what keeps repeated calls comparable.
    explicit Supertonic3Rig(const fs::path& work)
        : standIns_("conformance-supertonic3"),
          manager_(work / "models", MLComputeUnits::cpuOnly,
                   Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8),
                   [] { return 0.5f; }) {
        const fs::path repository = work / "models/supertonic-3";
        standIns_.writeRepository(repository);
        // The voice's folder is created before its file is written; the name "M1" has to match the
        // voice in the request.
        fs::create_directories(repository / "voice_styles");
        platform::files::writeAtomically(repository / "voice_styles/M1.json",
                                         testsupport::supertonic3::supertonic3VoiceFile());
        // Every chunk is given a duration of one second, whatever its text, before the speed is
        // applied.
        standIns_.setDurations({1.0f});
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .voice = {.name = "M1"}, .language = "en"};
    }
    std::string chunkedText() const override { return "One.\n\nTwo.\n\nThree."; }
    // The text is 18 characters, far below the limit of 70, so it is the blank lines that part the
    // chunks and not their length.
    std::size_t plannedChunks() override {
        return Supertonic3TextChunker::chunk(chunkedText(), 70).size();
    }
    // Both lengths are cut down to whole samples before they are multiplied, so the fraction is
    // lost in each chunk. The silence is 2205 samples and lies only between chunks: three chunks
    // have two gaps, 4410 samples.
    std::size_t plannedSamples() override {
        const float seconds = std::fmax(1.0f / Supertonic3Constants::defaultSpeed, 0.05f);
        const auto perChunk = static_cast<std::size_t>(seconds * 44100.0f);
        const auto silence = static_cast<std::size_t>(0.05f * 44100.0f);
        return plannedChunks() * perChunk + (plannedChunks() - 1) * silence;
    }
    std::int64_t sampleRate() const override { return 44100; }
    void failModels(bool failing) override { standIns_.setFailing(failing); }
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<Supertonic3Error>(call), Supertonic3Error::notInitialized());
    }
    // An engaged value tells the phoneme case to expect this exact error, message included,
    // instead of speech.
    std::optional<TTSError> phonemesRefusal() const override {
        return TTSError::processingFailed("Supertonic-3 speaks text, not phonemes");
    }
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<Supertonic3Error>(call), Supertonic3Error::emptyText());
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<Supertonic3Error>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), Supertonic3Error::Case::inferenceFailed);
    }

  private:
    testsupport::supertonic3::ScriptedSupertonic3Models standIns_;
    Supertonic3Manager manager_;
};

// ---- LuxTTS: phonemes after a 3 s prompt, in three spans that continue each other's voice.

class LuxTtsRig : public SynthesizerRig {
  public:
    // The manager takes the work folder and the name "gpu", and the repository is written for that
    // same name under "luxtts" in it; the two must agree for the load to find its models.
    explicit LuxTtsRig(const fs::path& work)
        : prompt_(work / "prompt.wav"),
          models_("conformance-luxtts", options()),
          manager_(work, "gpu") {
        models_.writeRepository(work / "luxtts", {"gpu"}, testsupport::luxtts::luxTtsTokensText());
        // The prompt is 72,000 samples at 24 kHz, three seconds, swinging between 0.2 and -0.2 so
        // that its level is even and no part of it is quiet.
        std::vector<float> samples(72'000, 0.2f);
        for (std::size_t i = 1; i < samples.size(); i += 2) {
            samples[i] = -0.2f;
        }
        audiotest::writeWAV(prompt_, 24'000, {samples});
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    // The transcript is 24 letters for the three seconds of recording, and this ratio sets the
    // pace. The plan below repeats the numbers 24, 72,000 and 1.25, so they must change together.
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text),
                .input = Input::phonemes,
                .voice = {.recording = prompt_, .transcript = letters(24)},
                .speed = 1.25f,
                .seed = 42};
    }
    // 102 ids: at the prompt's pace at speed 1.25 spans hold at most 49, so the planner cuts
    // three balanced spans of 34 after the comma at 33 and the space at 67.
    std::string chunkedText() const override {
        // Positions 0 to 33 end in the comma, 34 to 67 end in the space and 68 to 101 are the
        // rest: 34 ids in each span.
        std::string text = letters(102);
        text[33] = ',';
        text[67] = ' ';
        return text;
    }
    // Written out rather than asked of the planner, because the arithmetic below is laid out for
    // exactly three spans.
    std::size_t plannedChunks() override { return 3; }
    // Each span's pass makes (frames − 1) × 512 samples; speech throughout keeps every span
    // whole, and each join blends 1440 samples into the recording before it.
    std::size_t plannedSamples() override {
        // The first span takes its pace from the prompt, sped up by 1.25. Each later span follows
        // the one before it, which already runs at that pace, so its speed is 1.0; applying 1.25
        // again would shorten it twice. The frames are rounded up before they feed the next span.
        const std::int64_t promptFrames = LuxTtsMelExtractor::frameCount(72'000);
        const auto frames0 = static_cast<std::int64_t>(
            std::ceil(LuxTtsSolver::generatedFrames(promptFrames, 24, 34, 1.25)));
        const auto frames1 = static_cast<std::int64_t>(
            std::ceil(LuxTtsSolver::generatedFrames(frames0, 34, 34, 1.0)));
        const auto frames2 = static_cast<std::int64_t>(
            std::ceil(LuxTtsSolver::generatedFrames(frames1, 34, 34, 1.0)));
        // Three spans have two joins, and each join overlaps 1440 samples, so 2880 come off the
        // sum.
        return static_cast<std::size_t>((frames0 - 1 + frames1 - 1 + frames2 - 1) * 512 -
                                        2 * 1'440);
    }
    std::int64_t sampleRate() const override { return 48'000; }
    void failModels(bool failing) override { failing_->store(failing); }
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<LuxTtsError>(call), LuxTtsError::notInitialized());
    }
    // The text is found empty by the tokenizer, so the error is a tokenizer failure and not a
    // special one for empty input.
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<LuxTtsError>(call),
                  LuxTtsError::tokenizerFailed("text produced no tokens"));
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<LuxTtsError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), LuxTtsError::Case::inferenceFailed);
    }

  private:
    // Repeats the twelve letters from "a" to "l", one id a letter, so the length asked for is also
    // the id count.
    static std::string letters(std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += static_cast<char>('a' + i % 12);
        }
        return text;
    }
    // Speech at one level throughout every pass, unless the vocoder is to fail.
    testsupport::luxtts::ScriptedLuxTtsOptions options() const {
        testsupport::luxtts::ScriptedLuxTtsOptions options;
        options.onVocoderCall = [failing = failing_](int, std::vector<float>& audio) {
            if (failing->load()) {
                throw std::runtime_error("stand-in vocoder failed");
            }
            std::fill(audio.begin(), audio.end(), 0.5f);
        };
        return options;
    }

    // Stays above `models_`, whose initialiser calls options() and copies this pointer.
    Flag failing_ = newFlag();
    fs::path prompt_;
    testsupport::luxtts::ScriptedLuxTtsModels models_;
    LuxTtsManager manager_;
};

// ---- Pocket: an English pack whose end of speech comes at the first step of every chunk.

class PocketRig : public SynthesizerRig {
  public:
    // The pack is served from the hub folder and the manager starts with an empty work folder, so
    // this row also goes through the download.
    PocketRig(const fs::path& served, const fs::path& work)
        : work_(work),
          manager_("alba", PocketTtsLanguage::english, work, PocketTtsPrecision::fp16,
                   PocketTtsModelPlacement::ane) {
        const fs::path repository = testsupport::pocket::pocketRepository(served);
        testsupport::pocket::writePack(repository, PocketTtsLanguage::english,
                                       {.strayFiles = false});
        testsupport::pocket::writeRepositoryRootFiles(repository);
        testsupport::pocket::installSynthesisStandIns(
            repository / repoSubdirectory(PocketTtsLanguage::english), 6,
            {.eosScript = {0.0F},
             .onStep =
                 [failing = failing_](std::int64_t) {
                     // The step callback fails inside the flow step, in the middle of a chunk and
                     // not at the load.
                     if (failing->load()) {
                         throw std::runtime_error("stand-in flow step failed");
                     }
                 },
             .serialized = true});
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .seed = 11};
    }
    // Forty short sentences, enough to need more than one chunk; the pack's tokenizer and token
    // budget decide how many.
    std::string chunkedText() const override {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            text += "A a a a. ";
        }
        return text;
    }
    std::size_t plannedChunks() override { return chunks().size(); }
    // End of speech at step 0: each chunk decodes its frames after it and the detection's.
    std::size_t plannedSamples() override {
        // The number of frames after the end of speech depends on each chunk's text and on whether
        // it breaks off mid-sentence, so it is asked for chunk by chunk. A frame is 1920 samples.
        std::size_t frames = 0;
        for (const auto& chunk : chunks()) {
            frames += static_cast<std::size_t>(
                PocketTtsSynthesizer::normalizeText(chunk.text, chunk.isMidSentence,
                                                    PocketTtsLanguage::english)
                    .framesAfterEos +
                PocketTtsConstants::extraFramesAfterDetection);
        }
        return frames * 1920;
    }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    // This family has no separate error for a manager not loaded; it reports a model not found,
    // with this message.
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<PocketTTSError>(call),
                  PocketTTSError::modelNotFound("PocketTTS model not initialized"));
    }
    std::optional<TTSError> phonemesRefusal() const override {
        return TTSError::processingFailed("PocketTTS speaks text, not phonemes");
    }
    void expectEmptyTextError(const Call& call) const override {
        const auto error = recordedFailureOf<PocketTTSError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "text is empty");
    }
    void expectModelError(const Call& call) const override {
        expectStandInFailure(call, "stand-in flow step failed");
    }

  private:
    // The planner's chunks, over the pack the manager loaded.
    std::vector<PocketTtsSynthesizer::TextChunk> chunks() {
        // Chunking needs the pack's tokenizer and the voice's place in the cache, which the
        // manager does not hand out, so the rig loads a second store over the same folder. It is
        // made on first use and kept for later plans.
        if (!store_) {
            store_ = std::make_unique<PocketTtsModelStore>(PocketTtsLanguage::english, work_,
                                                           PocketTtsPrecision::fp16,
                                                           PocketTtsModelPlacement::ane);
            store_->loadIfNeeded();
        }
        // The voice already takes up part of the cache, and the token budget of a chunk is worked
        // out from the position it leaves.
        const std::int64_t position =
            PocketTtsSynthesizer::voiceCachePosition(store_->voiceData("alba"));
        const std::int64_t budget = PocketTtsSynthesizer::effectiveMaxTokensPerChunk(
            PocketTtsConstants::maxTokensPerChunk, position);
        // The preferred size is held to the budget, so a long voice cannot make the planner aim
        // for more than a chunk may hold.
        return PocketTtsSynthesizer::chunkTextWithMetadata(
            chunkedText(), store_->constants()->tokenizer, budget,
            std::min(budget, PocketTtsConstants::preferredTokensPerChunk), position,
            PocketTtsLanguage::english);
    }

    Flag failing_ = newFlag();
    // Kept because the store is built later from the same folder the manager was given.
    fs::path work_;
    PocketTtsManager manager_;
    std::unique_ptr<PocketTtsModelStore> store_;
};

// ---- Chatterbox: six speech tokens then the stop, two mel frames and 960 samples each.

class ChatterboxRig : public SynthesizerRig {
  public:
    explicit ChatterboxRig(const fs::path& work) {
        namespace assets = testsupport::chatterbox;
        namespace names = ModelNames::Chatterbox;
        // Scripts the language model by call number. Call 0 is the prefill and calls 0 to 5 favour
        // the tokens 300 to 305; call 6 favours 6562, which ends the speech after six tokens.
        auto options = assets::scriptedBy(
            [failing = failing_, hook = hook_, steps = steps_](std::int64_t call) {
                // Counted before the failure and the hook, so a step that throws is still
                // included.
                ++*steps;
                // Call 3 lies in the middle of decoding: a failure or a stop here comes after some
                // tokens are drawn and while others are still due.
                if (call == 3) {
                    if (failing->load()) {
                        throw std::runtime_error("stand-in decode failed");
                    }
                    runHook(hook);
                }
                // The attention walks from the first text column.
                return assets::favouring(call < 6 ? static_cast<std::int32_t>(300 + call) : 6562,
                                         34 + call);
            });
        // The script depends on call numbers starting again with each request. If they ran on, a
        // second request would start past 6 and stop at once.
        options.callsOfEachRequest = true;
        language_ = assets::loadScriptedLanguageModel(work, "conformance-cb", options);
        assets::ScriptedFlowVocoderOptions flowOptions;
        flowOptions.buckets = {500, 1000};
        flowVocoder_ = assets::loadScriptedFlowVocoder(work, "conformance-cb", flowOptions);
        // The files are laid straight into the synthesis cache, so this row needs nothing from the
        // hub folder. All of them are in place before the first load.
        const fs::path cached = cachedRepository(Repo::chatterbox);
        // The folders carry the names the manager looks for, while the programs inside carry the
        // "conformance-cb" prefix given to the two loaders above.
        writeConformanceModel(cached / names::prefillFile, "conformance-cb-prefill");
        writeConformanceModel(cached / names::decodeFile, "conformance-cb-decode");
        writeConformanceModel(cached / names::flowFile, "conformance-cb-flow");
        writeConformanceModel(cached / names::vocoderFile, "conformance-cb-vocoder");
        assets::writeMultilingualTablesFile(cached / names::tablesFile);
        writeConformanceFile(cached / names::defaultVoiceFile, assets::multilingualVoiceFile());
        writeConformanceFile(cached / names::tokenizerFile, assets::multilingualTokenizerJson());
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .seed = 5, .language = "de"};
    }
    std::string chunkedText() const override { return "Hallo"; }
    std::size_t plannedChunks() override { return 1; }
    // Six tokens of two mel frames, each frame 480 samples: 5760 in all.
    std::size_t plannedSamples() override { return 2 * speechTokens * 480; }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    // Assigns to the function behind the pointer and not to the pointer, since the script holds
    // its own copy of the pointer. Replacing `hook_` itself would leave the script with the old
    // function.
    void betweenDecodeSteps(std::function<void()> hook) override { *hook_ = std::move(hook); }
    // A value here also marks the row as a one-request family, and the shared cases branch on it.
    std::optional<std::string> overLimitText() const override { return std::string(300, 'a'); }
    std::size_t decodeStepsTaken() const override { return steps_->load(); }
    // The prefill and a decode for each speech token, the last of them drawing the stop.
    std::size_t plannedDecodeSteps() const override { return 1 + speechTokens; }
    // Sends the case for speaking before loadModels() down the path that expects speech, so this
    // rig needs no error for a manager not loaded.
    bool loadsOnFirstUse() const override { return true; }
    std::optional<TTSError> phonemesRefusal() const override {
        return TTSError::processingFailed("Chatterbox speaks text, not phonemes");
    }
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<ChatterboxError>(call),
                  ChatterboxError::processingFailed("text is empty"));
    }
    void expectModelError(const Call& call) const override {
        expectStandInFailure(call, "stand-in decode failed");
    }
    // The refusal is compared by case only, so the limit itself is not fixed by this row.
    void expectTooLongError(const Call& call) const override {
        const auto error = recordedFailureOf<ChatterboxError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ChatterboxError::Case::textTooLong);
    }

  private:
    static constexpr std::size_t speechTokens = 6;

    // The three shared pointers are set before the constructor's body runs, which is where the
    // script copies them.
    Flag failing_ = newFlag();
    Hook hook_ = std::make_shared<std::function<void()>>();
    Counter steps_ = newCounter();
    testsupport::chatterbox::ScriptedLanguageModel language_;
    testsupport::chatterbox::ScriptedFlowVocoder flowVocoder_;
    ChatterboxManager manager_;
};

// ---- Chatterbox Nano: six speech tokens and three of silence, at either output capacity.

class ChatterboxNanoRig : public SynthesizerRig {
  public:
    ChatterboxNanoRig(const fs::path& work, ChatterboxNanoOutputCapacity capacity)
        : manager_(capacity) {
        namespace assets = testsupport::chatterboxnano;
        namespace names = ModelNames::ChatterboxNano;
        assets::ScriptedNanoLanguageOptions options;
        // The same script as the Chatterbox row, without the attention position: six tokens, then
        // the stop, with the failure and the hook at call 3.
        options.favoured = [failing = failing_, hook = hook_, steps = steps_](std::int64_t call) {
            ++*steps;
            if (call == 3) {
                if (failing->load()) {
                    throw std::runtime_error("stand-in decode failed");
                }
                runHook(hook);
            }
            return call < 6 ? static_cast<std::int32_t>(300 + call) : 6562;
        };
        options.callsOfEachRequest = true;
        language_ = assets::loadScriptedNanoLanguageModel(work, "conformance-cbn", options);
        const fs::path cached = cachedRepository(Repo::chatterboxNano);
        // Both capacities are loaded and cached whichever one the row asks for, so a manager that
        // picked the other capacity's files would still load, and the row would see the wrong
        // bucket and not a missing file.
        for (const auto kind : allCases<ChatterboxNanoOutputCapacity>()) {
            // The capacity is part of the prefix, so the two pairs of programs do not share a
            // name.
            const std::string prefix = "conformance-cbn-" + std::string(toString(kind));
            testsupport::chatterbox::ScriptedFlowVocoderOptions flowOptions;
            // Each capacity has one bucket of flow tokens and one of mel frames, where the
            // Chatterbox row lists plain numbers.
            flowOptions.buckets = {flowTokenBucket(kind), melFrameBucket(kind)};
            flowVocoders_.push_back(
                testsupport::chatterbox::loadScriptedFlowVocoder(work, prefix, flowOptions));
            // The extended capacity has its own file names in the same cache folder; the prefill,
            // the decode and the tables below are written once for both.
            const bool extended = kind == ChatterboxNanoOutputCapacity::extended;
            writeConformanceModel(cached / (extended ? names::flowFileExtended : names::flowFile),
                                  prefix + "-flow");
            writeConformanceModel(
                cached / (extended ? names::vocoderFileExtended : names::vocoderFile),
                prefix + "-vocoder");
        }
        writeConformanceModel(cached / names::prefillFile, "conformance-cbn-prefill");
        writeConformanceModel(cached / names::decodeFile, "conformance-cbn-decode");
        assets::writeNanoTablesFile(cached / names::tablesFile);
        writeConformanceFile(cached / names::defaultVoiceFile, assets::nanoVoiceFile());
        writeConformanceFile(cached / names::vocabFile, assets::nanoVocabJson());
        writeConformanceFile(cached / names::mergesFile, assets::nanoMergesText());
        writeConformanceFile(cached / names::addedTokensFile, assets::nanoAddedTokensJson());
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    // Names no voice, so the default voice file written to the cache is the one spoken with.
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .seed = 3};
    }
    std::string chunkedText() const override { return "he"; }
    std::size_t plannedChunks() override { return 1; }
    // The speech tokens and the three of silence the synthesizer appends.
    std::size_t plannedSamples() override { return 2 * (speechTokens + 3) * 480; }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    void betweenDecodeSteps(std::function<void()> hook) override { *hook_ = std::move(hook); }
    // Three hundred repeats of the word the row's vocabulary is known to hold, so the refusal
    // comes from the length and not from unknown text.
    std::optional<std::string> overLimitText() const override {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "he ";
        }
        return text;
    }
    std::size_t decodeStepsTaken() const override { return steps_->load(); }
    // The prefill and a decode for each speech token, the last of them drawing the stop.
    std::size_t plannedDecodeSteps() const override { return 1 + speechTokens; }
    bool loadsOnFirstUse() const override { return true; }
    std::optional<TTSError> phonemesRefusal() const override {
        return TTSError::processingFailed("Chatterbox Nano speaks text, not phonemes");
    }
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<ChatterboxError>(call),
                  ChatterboxError::processingFailed("text is empty"));
    }
    void expectModelError(const Call& call) const override {
        expectStandInFailure(call, "stand-in decode failed");
    }
    void expectTooLongError(const Call& call) const override {
        const auto error = recordedFailureOf<ChatterboxError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), ChatterboxError::Case::textTooLong);
    }

  private:
    static constexpr std::size_t speechTokens = 6;

    Flag failing_ = newFlag();
    // Holds an empty function at first, so calls made before a test sets a hook run straight
    // through.
    Hook hook_ = std::make_shared<std::function<void()>>();
    Counter steps_ = newCounter();
    testsupport::chatterboxnano::ScriptedNanoLanguageModel language_;
    std::vector<testsupport::chatterbox::ScriptedFlowVocoder> flowVocoders_;
    ChatterboxNanoManager manager_;
};

// ---- NeuTTS: 60 codes after the prompt of "Hi hello" (11 ids), 480 samples a code.

class NeuTtsRig : public SynthesizerRig {
  public:
    explicit NeuTtsRig(const fs::path& served) : standIns_(options()) {
        testsupport::neutts::NeuTtsStandIns::writeRepository(served / "Brintel/neutts-2e-coreml");
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .voice = {.name = "emily"}, .seed = 1};
    }
    std::string chunkedText() const override { return "hello"; }
    std::size_t plannedChunks() override { return 1; }
    // Sixty codes of 480 samples make 28,800.
    std::size_t plannedSamples() override { return codes * 480; }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    void betweenDecodeSteps(std::function<void()> hook) override { *hook_ = std::move(hook); }
    // Long enough to overrun the prompt, which is where this family finds its limit; the error is
    // therefore the prompt's and not the synthesizer's.
    std::optional<std::string> overLimitText() const override { return std::string(1000, 'q'); }
    std::size_t decodeStepsTaken() const override { return steps_->load(); }
    // A decode for each code after the prefill's first, and the one drawing the end.
    std::size_t plannedDecodeSteps() const override { return codes; }
    bool loadsOnFirstUse() const override { return true; }
    std::optional<TTSError> phonemesRefusal() const override {
        return TTSError::processingFailed("NeuTTS speaks text, not phonemes");
    }
    void expectEmptyTextError(const Call& call) const override {
        const auto error = recordedFailureOf<NeuTtsSynthesisError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), NeuTtsSynthesisError::Case::emptyText);
    }
    void expectModelError(const Call& call) const override {
        expectStandInFailure(call, "stand-in decode failed");
    }
    // The error type belongs to the prompt builder, so a check for NeuTtsSynthesisError would miss
    // it.
    void expectTooLongError(const Call& call) const override {
        const auto error = recordedFailureOf<NeuTtsPrompt::PromptError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), NeuTtsPrompt::PromptError::Case::promptTooLong);
    }

  private:
    testsupport::neutts::StandInOptions options() const {
        testsupport::neutts::StandInOptions options;
        options.nextToken = [failing = failing_, hook = hook_, steps = steps_](
                                std::int32_t, std::int32_t position, bool seeded) {
            ++*steps;
            // The prompt's 11 ids fill positions 0 to 10 and the prefill yields code 0, so the
            // decode at position 11 gives code 1. Position 69 gives code 59, the last, and
            // position 70 gives 60, which returns the end. A prompt of another length would shift
            // the whole count.
            const std::int32_t code = position - 11 + 1;
            // Reached at position 13, on the third decode, with most of the codes still to come.
            if (code == 3) {
                if (failing->load()) {
                    throw std::runtime_error("stand-in decode failed");
                }
                runHook(hook);
            }
            // A call without a seed gets an ordinary letter in place of a speech token, so a seed
            // lost on the way would show up as wrong audio.
            return !seeded ? std::int32_t{'a'}
                   : code < static_cast<std::int32_t>(codes)
                       ? testsupport::neutts::speechToken(code)
                       : testsupport::neutts::speechGenerationEnd;
        };
        return options;
    }

    static constexpr std::size_t codes = 60;

    // The flag, the hook and the counter must stay above `standIns_`, because options() copies
    // them while that member is initialised.
    Flag failing_ = newFlag();
    Hook hook_ = std::make_shared<std::function<void()>>();
    Counter steps_ = newCounter();
    testsupport::neutts::NeuTtsStandIns standIns_;
    NeuTtsManager manager_;
};

// ---- Kokoro: the Japanese variant, whose text of Kokoro IPA passes its front end unchanged, over
// the legacy stand-ins: two frames a token, 600 samples a frame.

class KokoroRig : public SynthesizerRig {
  public:
    // The stages are built first, since the pack below copies files out of them. The pack itself
    // is served from the hub folder.
    KokoroRig(const fs::path& served, const fs::path& work)
        : stages_(stageOptions()),
          manager_(RovizeRudVariant::japanese, std::nullopt, work / "models",
                   RovizeRudComputeUnits::aneTailGpu) {
        const fs::path pack = served / std::string(remotePath(Repo::kokoro)) / "ANE-ja";
        for (const auto& name : ModelNames::RovizeRud::requiredCoreMLModels()) {
            writeKokoroStageBundle(pack / name, true);
        }
        for (const RovizeRudStage stage : allRovizeRudStages) {
            platform::files::writeAtomically(
                pack / bundleName(stage) / "coremldata.bin",
                platform::files::readContents(stages_.model(stage)->location() / "coremldata.bin"));
        }
        // The space comes first here, so each letter can bring its own comma before it and the
        // closing brace is added at the end.
        std::string vocabulary = "{\" \": 27";
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            vocabulary +=
                ", \"" + std::string(1, letter) + "\": " + std::to_string(letter - 'a' + 1);
        }
        platform::files::writeAtomically(pack / "vocab.json", vocabulary + "}");
        // Every style row holds its own level, so that each chunk's audio tells its row.
        std::string voice;
        // The file is 510 rows of 256 raw floats, 522,240 bytes. Row 100, for example, holds 0.6
        // throughout, so a chunk that picked the wrong row would have different samples.
        for (int row = 0; row < 510; ++row) {
            const float level = 0.5f + static_cast<float>(row) / 1000.0f;
            for (int column = 0; column < 256; ++column) {
                voice.append(reinterpret_cast<const char*>(&level), sizeof level);
            }
        }
        fs::create_directories(pack / "voices");
        platform::files::writeAtomically(pack / "voices/jf_alpha.bin", voice);
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    // Leaves the input as the request's default. The text uses only letters that are also in the
    // vocabulary, which is why the same text can be spoken as phonemes too.
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .voice = {.name = "jf_alpha"}};
    }
    // 1,100 scalars of words of nine letters: chunks of 509, 509 and 79.
    std::string chunkedText() const override {
        std::string text;
        // Each word is one letter nine times over, and the letter moves on with each word, so the
        // chunks differ in content as well as in length.
        for (int word = 0; word < 110; ++word) {
            text += std::string(9, static_cast<char>('a' + word % 26)) + " ";
        }
        return text;
    }
    std::size_t plannedChunks() override { return chunks().size(); }
    // Each chunk's ids, its two boundary ids among them, at two frames of 600 samples.
    std::size_t plannedSamples() override {
        // The chunks have 511, 511 and 81 ids with their boundaries: 1103 ids at 1200 samples, or
        // 1,323,600.
        std::size_t samples = 0;
        for (const auto& chunk : chunks()) {
            samples += (RovizeRudVocab::phonemeLength(chunk) + 2) * 2 * 600;
        }
        return samples;
    }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    // Loads on first use but speaks several chunks, so it gives no over-limit text and is
    // cancelled from its progress reports.
    bool loadsOnFirstUse() const override { return true; }
    void expectEmptyTextError(const Call& call) const override {
        const auto error = recordedFailureOf<RovizeRudError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), RovizeRudError::Case::inputProcessingFailed);
        EXPECT_STREQ(error->what(), "RovizeRud input processing failed: (empty input)");
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<RovizeRudError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), RovizeRudError::Case::predictionFailed);
    }

  private:
    // Copies the flag into the stage callback, so a failure set later is met by whichever stage
    // runs next.
    testsupport::rovizerud::LegacyStageOptions stageOptions() const {
        return {.onStage =
                    [failing = failing_](RovizeRudStage) {
                        if (failing->load()) {
                            throw std::runtime_error("stand-in stage failed");
                        }
                    },
                .serialized = true};
    }
    std::vector<std::string> chunks() const {
        return PhonemeChunker::chunk(chunkedText(), 510,
                                     PhonemeChunker::defaultBoundaryPunctuation(), true);
    }

    // Declared before `stages_`, which calls stageOptions() while it is initialised.
    Flag failing_ = newFlag();
    testsupport::rovizerud::ScriptedRovizeRudStages stages_;
    RovizeRudManager manager_;
};

// ---- Tessaro: IPA sentences of 150 letters, each a chunk of 303 ids at two frames of 256
// samples, 5280 samples of silence after each full stop.

class TessaroRig : public SynthesizerRig {
  public:
    TessaroRig(const fs::path& served, const fs::path& work)
        : manager_(TessaroVariant::micro, work / "models", MLComputeUnits::cpuOnly) {
        testsupport::tessaro::TessaroStandInOptions options;
        // Returns one value for each id, all of them 0.5, so all ids last equally long and the
        // plan can multiply the id count by a fixed number of frames.
        options.logw = [failing = failing_](const std::vector<std::int32_t>& ids) {
            if (failing->load()) {
                throw std::runtime_error("stand-in encoder failed");
            }
            return std::vector<float>(ids.size(), 0.5f);
        };
        // The models lie where the manager looks for its variant, while the word lists are served
        // from the hub folder.
        testsupport::tessaro::writeTessaroModels(work / "models/tessaro-v2-coreml/micro", options);
        testsupport::g2p::writeEnglishG2PWords(served / std::string(remotePath(Repo::kokoro)), {});
        publishConformanceFile(served, Repo::kokoro, "us_lexicon_cache.json",
                               R"({"lower": {"a": ["a"]}, "caseSensitive": {}})");
    }

    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = std::move(text), .input = Input::phonemes, .seed = 3};
    }
    std::string chunkedText() const override {
        // With the full stop a sentence is 151 characters. Two would need more than the limit of
        // 240, so each window is cut after the first full stop in it.
        std::string sentence;
        for (int i = 0; i < 150; ++i) {
            sentence += static_cast<char>('a' + i % 7);
        }
        return sentence + ". " + sentence + ". " + sentence + ".";
    }
    std::size_t plannedChunks() override { return chunks().size(); }
    std::size_t plannedSamples() override {
        std::size_t samples = 0;
        for (const auto& chunk : chunks()) {
            // An id is set between and around the symbols: 151 symbols make 2 × 151 + 1 = 303 ids
            // and 303 × 512 = 155,136 samples. With two silences of 5280 the three chunks come to
            // 475,968.
            samples += (2 * TessaroSymbols::sequence(chunk).size() + 1) * 2 * 256;
        }
        return samples + (chunks().size() - 1) * 5280;
    }
    std::int64_t sampleRate() const override { return 24000; }
    void failModels(bool failing) override { failing_->store(failing); }
    void expectNotLoadedError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<TessaroError>(call), TessaroError::notInitialized());
    }
    void expectEmptyTextError(const Call& call) const override {
        EXPECT_EQ(recordedFailureOf<TessaroError>(call),
                  TessaroError::inputProcessingFailed("no speakable phonemes in input"));
    }
    void expectModelError(const Call& call) const override {
        const auto error = recordedFailureOf<TessaroError>(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), TessaroError::Case::predictionFailed);
    }

  private:
    std::vector<std::string> chunks() const {
        // This limit counts characters, unlike the 510 scalars of the Corvina and Kokoro rows.
        return PhonemeChunker::chunk(chunkedText(), 240,
                                     PhonemeChunker::defaultBoundaryPunctuation(), false);
    }

    Flag failing_ = newFlag();
    TessaroManager manager_;
};

// ---- The rows.

enum class Row {
    corvina,
    styleTts2,
    supertonic3,
    luxTts,
    pocket,
    chatterbox,
    // One manager type fills two rows, so both output capacities go through all the cases.
    chatterboxNanoStandard,
    chatterboxNanoExtended,
    neuTts,
    kokoro,
    tessaro
};

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must differ from one another.
std::string rowName(Row row) {
    switch (row) {
        case Row::corvina:
            return "Corvina";
        case Row::styleTts2:
            return "StyleTTS2";
        case Row::supertonic3:
            return "Supertonic3";
        case Row::luxTts:
            return "LuxTts";
        case Row::pocket:
            return "Pocket";
        case Row::chatterbox:
            return "Chatterbox";
        case Row::chatterboxNanoStandard:
            return "ChatterboxNanoStandard";
        case Row::chatterboxNanoExtended:
            return "ChatterboxNanoExtended";
        case Row::neuTts:
            return "NeuTts";
        case Row::kokoro:
            return "Kokoro";
        case Row::tessaro:
            return "Tessaro";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a row left out.
    return "unknown";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failure would print the row as a number or raw bytes.
void PrintTo(Row row, std::ostream* out) {
    *out << rowName(row);
}

// Runs each case on a fresh rig: GoogleTest builds a new fixture for each test and row, so flags,
// hooks and counters left set by one case do not reach the next.
class SpeechSynthesizerConformanceTest : public ModelHubFixture,
                                         public ::testing::WithParamInterface<Row> {
  protected:
    // The rig is built here and not in SetUp(), so it relies on the served folder of the base
    // class and on the members declared above it being ready.
    SpeechSynthesizerConformanceTest() : rig(makeRig(GetParam())) {}

    std::unique_ptr<SynthesizerRig> makeRig(Row row) {
        // Rows that publish to the hub get the shared folder as well; the others work from their
        // own folder or the cache alone.
        const fs::path& shared = served.path();
        const fs::path& own = work.path();
        switch (row) {
            case Row::corvina:
                return std::make_unique<CorvinaRig>(own);
            case Row::styleTts2:
                return std::make_unique<StyleTTS2Rig>(shared, own);
            case Row::supertonic3:
                return std::make_unique<Supertonic3Rig>(own);
            case Row::luxTts:
                return std::make_unique<LuxTtsRig>(own);
            case Row::pocket:
                return std::make_unique<PocketRig>(shared, own);
            case Row::chatterbox:
                return std::make_unique<ChatterboxRig>(own);
            case Row::chatterboxNanoStandard:
                return std::make_unique<ChatterboxNanoRig>(own,
                                                           ChatterboxNanoOutputCapacity::standard);
            case Row::chatterboxNanoExtended:
                return std::make_unique<ChatterboxNanoRig>(own,
                                                           ChatterboxNanoOutputCapacity::extended);
            case Row::neuTts:
                return std::make_unique<NeuTtsRig>(shared);
            case Row::kokoro:
                return std::make_unique<KokoroRig>(shared, own);
            case Row::tessaro:
                return std::make_unique<TessaroRig>(shared, own);
        }
        // Only a value outside the enum gets here; a new row needs its case above, or the tests
        // would run on a null rig.
        return nullptr;
    }

    // Separate from the fixture's construction so that a case can also see the manager before it
    // is loaded.
    SpeechSynthesizer& loaded() {
        rig->synthesizer().loadModels();
        return rig->synthesizer();
    }
    // Does not load, which the case for speaking before loadModels() depends on. It builds a new
    // request each time, so it can be called from two threads.
    SynthesizedAudio speakChunked(const SynthesisProgressHandler& progress = {}) {
        return rig->synthesizer().speak(rig->request(rig->chunkedText()), progress);
    }

    // The order of these members matters: the rig is built last, from the folder, and destroyed
    // first, while its files and the environment are still in place.
    testsupport::TemporaryDirectory work;
    // Keeps CI unset for the length of the test, so the rows behave alike on a build server and on
    // a desk.
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    std::unique_ptr<SynthesizerRig> rig;
};

TEST_P(SpeechSynthesizerConformanceTest,
       SpeakingBeforeLoadModelsLoadsOrGetsTheNotInitializedError) {
    if (rig->loadsOnFirstUse()) {
        EXPECT_EQ(speakChunked().samples.size(), rig->plannedSamples());
        return;
    }
    // The call goes to a manager whose files are all in place, so the error comes from the missing
    // load and not from a missing model.
    rig->expectNotLoadedError([&] { speakChunked(); });
    // Nothing of the failed call stays in the way.
    EXPECT_EQ(loaded().speak(rig->request(rig->chunkedText())).samples.size(),
              rig->plannedSamples());
}

// A family that speaks only text refuses phonemes before any model runs, blank ones included;
// one that takes them speaks them.
TEST_P(SpeechSynthesizerConformanceTest, PhonemesAreRefusedByAFamilyThatSpeaksOnlyText) {
    SpeechSynthesizer& synthesizer = loaded();
    // Starts from the row's own request and changes only the kind of input, so voice, seed and
    // speed stay as in the other cases.
    const auto asPhonemes = [&](std::string text) {
        SpeechSynthesisRequest request = rig->request(std::move(text));
        request.input = Input::phonemes;
        return request;
    };
    const auto refusal = rig->phonemesRefusal();
    if (!refusal) {
        // The row decides what to expect, since one family speaks phonemes in a single utterance
        // and refuses this many.
        rig->expectChunkedTextAsPhonemes(
            [&] { return synthesizer.speak(asPhonemes(rig->chunkedText())); });
        return;
    }
    // Any model run would now end in another error, so getting the refusal shows that none ran.
    rig->failModels(true);
    for (const std::string& text : {rig->chunkedText(), std::string(" \n")}) {
        // Prints the blank text with its line break escaped, so the trace shows which text failed.
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(recordedFailureOf<TTSError>([&] { synthesizer.speak(asPhonemes(text)); }),
                  *refusal);
    }
    rig->failModels(false);
    // Shows that the refused calls left the manager able to speak.
    EXPECT_EQ(speakChunked().samples.size(), rig->plannedSamples());
}

// Refused before any model runs: with every model failing, the error is still the refusal.
TEST_P(SpeechSynthesizerConformanceTest, EmptyAndBlankTextGetTheFamilysError) {
    SpeechSynthesizer& synthesizer = loaded();
    rig->failModels(true);
    // U+2003 is white space outside ASCII, so a check made byte by byte would take the last text
    // for speech.
    for (const char* text : {"", " \t\n", "\u2003\r\n "}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        rig->expectEmptyTextError([&] { synthesizer.speak(rig->request(text)); });
    }
}

TEST_P(SpeechSynthesizerConformanceTest, ChunkedTextIsAsLongAsThePlanSaysAtTheFamilysRate) {
    loaded();
    std::vector<SynthesisProgress> reports;
    const auto audio =
        speakChunked([&](const SynthesisProgress& progress) { reports.push_back(progress); });
    EXPECT_EQ(audio.sampleRate, rig->sampleRate());
    EXPECT_EQ(audio.samples.size(), rig->plannedSamples());
    // An assertion that stops the case, since back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().totalChunks, rig->plannedChunks());
    // A family that speaks one request refuses what it cannot hold.
    if (const auto overLimit = rig->overLimitText()) {
        rig->expectTooLongError([&] { rig->synthesizer().speak(rig->request(*overLimit)); });
    } else {
        // A row without an over-limit text must plan at least two chunks, or the cancellation case
        // would have no gap between chunks to stop in.
        EXPECT_GT(rig->plannedChunks(), 1u);
    }
}

// One report a chunk of the row's plan, in order, reaching one exactly once, at the end; a
// one-request family's only report comes once its decoding is done.
TEST_P(SpeechSynthesizerConformanceTest, ProgressReportsEveryChunkOfThePlanInOrder) {
    loaded();
    // The counter runs over the rig's whole life, so the steps already taken are subtracted from
    // each later reading.
    const std::size_t stepsBefore = rig->decodeStepsTaken();
    // Chunks done and chunks in all, as pairs that print as such.
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    std::vector<std::size_t> stepsAtReports;
    speakChunked([&](const SynthesisProgress& progress) {
        reports.emplace_back(progress.completedChunks, progress.totalChunks);
        // Read inside the handler, so it holds the steps done at the moment of the report and not
        // at the end of the call.
        stepsAtReports.push_back(rig->decodeStepsTaken() - stepsBefore);
    });
    const std::size_t chunks = rig->plannedChunks();
    std::vector<std::pair<std::size_t, std::size_t>> planned;
    // For three chunks this builds (1, 3), (2, 3), (3, 3); a missing, repeated or early report
    // makes the vectors differ.
    for (std::size_t done = 1; done <= chunks; ++done) {
        planned.emplace_back(done, chunks);
    }
    EXPECT_EQ(reports, planned);
    if (rig->overLimitText()) {
        // One entry equal to the full step count, 7 for the Chatterbox rows and 60 for NeuTTS,
        // shows that the report waited for the last decode.
        EXPECT_EQ(stepsAtReports, std::vector<std::size_t>{rig->plannedDecodeSteps()});
    }
}

TEST_P(SpeechSynthesizerConformanceTest, CancellationBeforeOrBetweenChunksThrowsAndReturnsNothing) {
    loaded();
    {
        std::stop_source stop;
        // The stop is asked for before the scope opens, so the call is cancelled from its very
        // start.
        stop.request_stop();
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(speakChunked(), CancellationError);
    }
    {
        std::stop_source stop;
        const CancellationScope scope(stop.get_token());
        // Between two chunks, or two decode steps of a family that speaks one request.
        rig->betweenDecodeSteps([&] { stop.request_stop(); });
        // Stops a family with several chunks after its first. A one-request family reports only
        // once its decoding is done, too late for this, so the total is checked and the hook stops
        // it instead.
        const auto stopAfterFirst = [&](const SynthesisProgress& progress) {
            if (progress.completedChunks == 1 && progress.totalChunks > 1) {
                stop.request_stop();
            }
        };
        EXPECT_THROW(speakChunked(stopAfterFirst), CancellationError);
        // Shows that the hook or the handler did run, so the exception came from this stop.
        EXPECT_TRUE(stop.stop_requested());
        // The hook holds `stop` by reference, and `stop` ends with this block. Left in place, the
        // hook would touch a dead object in the next call below.
        rig->betweenDecodeSteps({});
    }
    // The manager is as it was.
    EXPECT_EQ(speakChunked().samples.size(), rig->plannedSamples());
}

TEST_P(SpeechSynthesizerConformanceTest, AFailingModelGivesTheFamilysErrorAndTheManagerRecovers) {
    loaded();
    rig->failModels(true);
    // The failure is met while speaking and not while loading, because the models were loaded
    // before the flag was set.
    rig->expectModelError([&] { speakChunked(); });
    rig->failModels(false);
    EXPECT_EQ(speakChunked().samples.size(), rig->plannedSamples());
}

TEST_P(SpeechSynthesizerConformanceTest, TwoCallsAtOnceGiveWhatEachGivesAlone) {
    loaded();
    const auto alone = speakChunked();
    // The async policy forces a thread for each call; with the default policy the calls could be
    // put off until get() and would then run one after the other.
    auto first = std::async(std::launch::async, [&] { return speakChunked(); });
    auto second = std::async(std::launch::async, [&] { return speakChunked(); });
    // The samples are compared and not just their number, so state mixed between the two calls
    // shows up. An exception in either call comes out of get().
    EXPECT_EQ(first.get().samples, alone.samples);
    EXPECT_EQ(second.get().samples, alone.samples);
}

// A row runs only if it is listed here, so a new one needs an entry in this list as well as in the
// enum, rowName() and makeRig().
INSTANTIATE_TEST_SUITE_P(Synthesizers, SpeechSynthesizerConformanceTest,
                         ::testing::Values(Row::corvina, Row::styleTts2, Row::supertonic3,
                                           Row::luxTts, Row::pocket, Row::chatterbox,
                                           Row::chatterboxNanoStandard, Row::chatterboxNanoExtended,
                                           Row::neuTts, Row::kokoro, Row::tessaro),
                         [](const auto& parameter) { return rowName(parameter.param); });

}  // namespace speech_synthesizer_conformance
}  // namespace sonavex::tests
