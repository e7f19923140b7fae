// The StyleTTS2 manager end to end over stand-ins: the stage models whose waveform spells the
// ids, the G2P model scripted per word and the English lexicon, both served by the loopback hub
// into the default cache root, and reference recordings the test writes at 24 kHz mono and at
// 44.1 kHz stereo. Initialization and its log lines, the folders things land in, text in one
// utterance and in chunks (the same seed for each, joined end to end), IPA and ids, the
// reference errors, text no caller should send, and cleanup, also between two chunks.

#include "Sonavex/TTS/StyleTTS2/StyleTTS2Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedStyleTTS2Models.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Failures.h"
#include "TestSupport/PredictionGate.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace standins = testsupport::styletts2;
using platform::ml::MLComputeUnits;

// Drives the manager through its public calls and compares what reaches the scripted models, what
// is logged and what is fetched. Text passes through this lexicon, then the G2P model, to become
// IPA; IPA becomes ids; the ids and the mel of a reference recording go through the stages to
// samples. The tests enter that path at different points and expect equal results. Synthesis needs
// initialize() first, and cleanup() takes the manager back to the state before it. The fixture's
// members share one temporary folder, and the record kept by the scripted models shows which of
// them ran and with what input.
constexpr const char* kStyleManagerLexicon = R"({
  "lower": {"hello": ["h", "ə", "l", "O"], "world": ["w", "ɜ", "ɹ", "l", "d", "7"],
            "speech": ["s", "p", "ˈ", "i", "ʧ"]},
  "caseSensitive": {"A": ["A"], "I": ["I"]}
})";

StyleTTS2Error styleManagerFailure(const std::function<void()>& call) {
    return testsupport::failureOf<StyleTTS2Error>(call);
}

// The members are built in the order declared, and the order matters: work must exist before
// callerFolder() is used to place the models, and stageOptions before stages reads it. Destruction
// runs backwards, so the manager goes before the models and the models before their folder. The
// constructor body publishes the G2P files after the manager is built, which works because the
// manager requests nothing until initialize().
class StyleTTS2ManagerTest : public ModelHubFixture {
  protected:
    StyleTTS2ManagerTest() {
        testsupport::g2p::writeEnglishG2PWords(served.path() / "Brintel/kokoro-82m-coreml",
                                               {{"zed", {{"z", "ɛ", "d"}}}, {"Oak", {{"O", "k"}}}},
                                               model);
        publishFile(Repo::kokoro, "us_lexicon_cache.json", kStyleManagerLexicon);
        audiotest::writeWAV(mono24k(), 24000, {audiotest::sine(220, 24000, 12000, 0.25f)});
        // Also half a second, since 22,050 samples are half of 44,100. The channels differ in
        // pitch and level, so a mix of both is distinguishable from either one.
        audiotest::writeWAV(
            stereo44k(), 44100,
            {audiotest::sine(330, 44100, 22050, 0.5f), audiotest::sine(440, 44100, 22050, 0.1f)});
    }

    fs::path callerFolder() const { return work.path() / "models"; }
    fs::path mono24k() const { return work.path() / "reference-24k.wav"; }
    fs::path stereo44k() const { return work.path() / "reference-44k-stereo.wav"; }
    static fs::path defaultKokoro() {
        return platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
    }
    // Can be called at any point in a test: initialize() does nothing on a manager that is already
    // ready, and after cleanup() or a failed attempt it loads again.
    StyleTTS2Manager& ready() {
        manager.initialize();
        return manager;
    }
    std::vector<std::string> managerLines() const { return capture.messages("StyleTTS2Manager"); }
    // The record adds up over the whole test until clearRecord(), so a count covers earlier calls
    // too. Runs are listed under the model's file name, such as text_encoder_fp16, while inputs
    // are looked up under text_encoder.
    std::size_t runsOf(const std::string& model) const {
        const auto& run = stages->record().modelsRun;
        return static_cast<std::size_t>(std::count(run.begin(), run.end(), model));
    }
    // The mel the manager should compute for a recording.
    static StyleTTS2MelExtractor::Mel expectedMel(const fs::path& recording) {
        // These numbers are written out rather than taken from the manager, so a changed setting
        // there shows as a different mel. The 16000 equals melFilterSampleRate and is not the rate
        // of the audio, which is resampled to 24000 below; the two must not be merged.
        const StyleTTS2MelExtractor extractor(2048, 1200, 300, 80, 16000, -4.0f, 4.0f, 1e-5f);
        return extractor.compute(AudioConverter(24000.0).resampleAudioFile(recording));
    }
    // The ids the text encoder was given, as floats.
    static std::vector<float> idsOf(std::string_view ipa) {
        // The scripted models record their inputs as floats, so the integer ids are converted to
        // compare whole vectors.
        const auto ids = StyleTTS2TextCleaner::encode(ipa, true);
        return {ids.begin(), ids.end()};
    }

    testsupport::TemporaryDirectory work;
    testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    testsupport::g2p::ScriptedG2POptions model;
    // These are the two inputs that the chunk test reads through history, where it needs the value
    // from every run. The reference mel is read through inputs, which gives the latest value, and
    // is not listed.
    standins::StandInOptions stageOptions{
        .keptInputs = {"text_encoder.tokens", "fused_diffusion_sampler.noise_init"}};
    // Held by pointer so that a test can destroy the models and build them again with other
    // options over the same folder.
    std::unique_ptr<standins::ScriptedStyleTTS2Models> stages =
        std::make_unique<standins::ScriptedStyleTTS2Models>(callerFolder(), stageOptions);
    StyleTTS2Manager manager{callerFolder(), MLComputeUnits::cpuOnly};
};

TEST_F(StyleTTS2ManagerTest, NothingWorksBeforeInitializeAndNothingIsFetched) {
    EXPECT_FALSE(manager.isAvailable());
    const std::vector<std::int32_t> ids{0, 20, 21};
    // One frame of 80 mel bins, so the frame count of 1 passed below fits the data and the call
    // can fail just for the missing initialization.
    const std::vector<float> mel(80, 0.0f);
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { manager.synthesize("hello", mono24k()); },
                                            [&] { manager.synthesizeIPA("həloʊ", mono24k()); },
                                            [&] { manager.synthesizeTokenIds(ids, mono24k()); },
                                            [&] { manager.synthesizeTokenIds(ids, mel, 1); },
                                            [&] { manager.referenceMel(mono24k()); }}) {
        const auto error = styleManagerFailure(call);
        EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::notInitialized);
        EXPECT_STREQ(error.what(),
                     "StyleTTS2 manager has not been initialized. Call initialize() first.");
    }
    // Neither building the manager nor a refused call may contact the hub.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ManagerTest, ACallersFolderKeepsItsModelsWhileTheFrontEndGoesToTheDefaultRoot) {
    ready();
    EXPECT_TRUE(manager.isAvailable());
    // The shared G2P model reads the default root: the assets must be there, not in the
    // caller's folder, or a fresh machine could not load it.
    for (const char* file : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json",
                             "us_lexicon_cache.json"}) {
        EXPECT_TRUE(fs::exists(defaultKokoro() / file)) << file;
    }
    EXPECT_FALSE(fs::exists(callerFolder() / "kokoro"));
    // The caller's folder already holds the stage models, so their repository is not asked for at
    // all.
    EXPECT_TRUE(requestPaths("Brintel/StyleTTS-2-coreml").empty());
    // The whole list is compared, so the order counts as well. The 3 and 2 are the entries of the
    // lexicon above: hello, world and speech, then A and I.
    EXPECT_EQ(managerLines(),
              (std::vector<std::string>{
                  "StyleTTS2 phonemizer mirrors Kokoro: Misaki lexicon-cache lookup first, BART "
                  "G2P CoreML for OOV. Pass IPA directly via synthesize(ipa:...) when you have a "
                  "higher-quality phonemizer.",
                  "Loaded Misaki lexicon cache: 3 lower entries, 2 case-sensitive entries",
                  "StyleTTS2 ready (compute units: cpuOnly)"}));

    // Ready: a second call does nothing at all.
    const auto requests = hub.requests().size();
    ready();
    EXPECT_EQ(managerLines().size(), 3u);
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(StyleTTS2ManagerTest, DownloadAndCreateWithoutAFolderFetchesTheModelsIntoTheDefaultRoot) {
    const fs::path published = served.path() / "Brintel/StyleTTS-2-coreml/iteration_3/compiled";
    fs::create_directories(published);
    // The copy has to be recursive because a compiled Core ML model is a directory, not a single
    // file.
    fs::copy(callerFolder() / "styletts2", published, fs::copy_options::recursive);
    const auto created = StyleTTS2Manager::downloadAndCreate(std::nullopt, MLComputeUnits::all);
    EXPECT_TRUE(created->isAvailable());
    EXPECT_TRUE(fs::exists(platform::system::homeDirectory() /
                           ".cache/sonavex/Models/styletts2/decoder_upsample_fp16.mlmodelc"));
    EXPECT_EQ(managerLines().back(), "StyleTTS2 ready (compute units: all)");
    // The lexicon writes the end of hello as O, and the phonemizer spells that as the two symbols
    // oʊ. Equal samples show that the text and the IPA reach the models as the same ids.
    EXPECT_EQ(created->synthesize("hello", mono24k()), created->synthesizeIPA("həloʊ", mono24k()));
}

TEST_F(StyleTTS2ManagerTest, AFrontEndThatCannotBeFetchedLeavesTheManagerNotReadyUntilRetried) {
    // One missing file out of the set is enough to fail the whole initialization.
    fs::remove(served.path() / "Brintel/kokoro-82m-coreml/g2p_vocab.json");
    const auto error = styleManagerFailure([&] { manager.initialize(); });
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::downloadFailed);
    EXPECT_TRUE(std::string(error.what()).starts_with("StyleTTS2 download failed: kokoro G2P "))
        << error.what();
    EXPECT_FALSE(manager.isAvailable());

    // The word list may stay empty, because this test needs the files to exist and speaks nothing.
    // The same manager is then initialized again, which shows that the failure was not remembered.
    testsupport::g2p::writeEnglishG2PWords(served.path() / "Brintel/kokoro-82m-coreml", {}, model);
    ready();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_EQ(managerLines().back(), "StyleTTS2 ready (compute units: cpuOnly)");
}

TEST_F(StyleTTS2ManagerTest, ALexiconThatFailsToLoadLeavesTheG2PModelAloneWithOneWarning) {
    // This replaces the lexicon that the constructor published and must come before ready(), which
    // fetches it. The JSON is valid but has no entries, so the load fails on its content and not
    // on its syntax.
    publishFile(Repo::kokoro, "us_lexicon_cache.json", R"({"lower": {}, "caseSensitive": {}})");
    ready();
    EXPECT_TRUE(manager.isAvailable());
    const auto lines = managerLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Lexicon"); }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Lexicon cache load failed (Processing failed: us_lexicon_cache.json had "
                        "no entries within the allowed token set); falling back to G2P-only path"),
              lines.end());
    // "hello" is now only graphemes; "zed" still comes from the model.
    manager.synthesize("hello zed", mono24k());
    // The word zed is needed next to hello: a text in which no word is resolved by lexicon or
    // model is refused, as the last test shows.
    EXPECT_EQ(stages->record().inputs.at("text_encoder.tokens"), idsOf("hello zɛd"));
}

TEST_F(StyleTTS2ManagerTest, ShortTextIsOneUtteranceOfTheWholePhonemeString) {
    ready();
    // The lexicon's "7" is no StyleTTS2 symbol and was dropped when the lexicon loaded.
    const std::string ipa = "həloʊ , wɜɹld zɛd oʊk ! eɪ aɪ";
    // The capitalised Hello still finds the lower-case entry, zed and Oak come from the model, and
    // AI is read letter by letter through the case-sensitive entries A and I, giving eɪ aɪ.
    // Punctuation ends up with a space on both sides.
    const auto samples = manager.synthesize("Hello, world zed Oak! AI", mono24k(), 0.5f, 0.25f, 9);
    EXPECT_EQ(stages->record().inputs.at("text_encoder.tokens"), idsOf(ipa));
    // This count must be taken before the calls below, which run the encoder again.
    EXPECT_EQ(runsOf("text_encoder_fp16"), 1u);
    // From here on, each call starts one step later than the one before: from IPA, from ids, then
    // from ids with a finished mel. Equal samples mean that synthesize() adds nothing of its own
    // beyond those steps.
    EXPECT_EQ(samples, manager.synthesizeIPA(ipa, mono24k(), 0.5f, 0.25f, 9));
    const auto ids = StyleTTS2TextCleaner::encode(ipa, true);
    EXPECT_EQ(samples, manager.synthesizeTokenIds(ids, mono24k(), 0.5f, 0.25f, 9));
    const auto mel = manager.referenceMel(mono24k());
    EXPECT_EQ(samples, manager.synthesizeTokenIds(ids, mel.mel, mel.frames, 0.5f, 0.25f, 9));
    // Two frames a token, 300 samples a frame, less the tail.
    EXPECT_EQ(samples.size(), ids.size() * 600 - 50);
}

TEST_F(StyleTTS2ManagerTest, ReferenceRecordingsAreConvertedTo24kHzMonoBeforeTheirMel) {
    ready();
    // Half a second: 12,000 samples at 24 kHz, one frame per hop and one more.
    EXPECT_EQ(expectedMel(mono24k()).frames, 41);
    for (const auto& recording : {mono24k(), stereo44k()}) {
        SCOPED_TRACE(recording.filename().string());
        const auto expected = expectedMel(recording);
        const auto mel = manager.referenceMel(recording);
        EXPECT_EQ(mel.frames, expected.frames);
        EXPECT_EQ(mel.mel, expected.mel);
        manager.synthesizeIPA("həloʊ", recording);
        EXPECT_EQ(stages->record().inputs.at("ref_encoder.mel"), expected.mel);
    }
    // Without this the loop would prove little: if both recordings had the same mel, a manager
    // that kept the first one would pass too.
    EXPECT_NE(expectedMel(mono24k()).mel, expectedMel(stereo44k()).mel);
}

TEST_F(StyleTTS2ManagerTest, LongTextIsSynthesizedChunkByChunkWithOneSeedAndJoinedRaw) {
    ready();
    std::string text;
    std::string ipa;
    // One round of the IPA is 20 characters long, so 30 rounds make 600, or 599 without the last
    // space. At 255 characters a chunk, that needs three chunks.
    for (int i = 0; i < 30; ++i) {
        text += "hello world speech, ";
        ipa += "həloʊ wɜɹld spˈiʧ , ";
    }
    // Drops the space after the last comma, which the phonemizer does not produce. Removing one
    // byte is right here because a space is a single byte in UTF-8.
    ipa.pop_back();
    const auto chunks =
        PhonemeChunker::chunk(ipa, 255, PhonemeChunker::defaultBoundaryPunctuation(), false);
    ASSERT_EQ(chunks.size(), 3u);

    stages->clearRecord();
    const auto samples = manager.synthesize(text, stereo44k(), 0.3f, 0.7f, 42);
    // A copy, not a reference: the loop below synthesizes again and adds to the same history.
    const auto tokens = stages->record().history.at("text_encoder.tokens");
    ASSERT_EQ(tokens.size(), chunks.size());
    std::vector<float> joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(tokens[i], idsOf(chunks[i])) << i;
        // 255 characters may become at most 256 ids, the size of the largest bucket, so a full
        // chunk still fits.
        EXPECT_LE(tokens[i].size(), 256u);
        const auto chunkAudio = manager.synthesizeIPA(chunks[i], stereo44k(), 0.3f, 0.7f, 42);
        joined.insert(joined.end(), chunkAudio.begin(), chunkAudio.end());
    }
    EXPECT_EQ(samples, joined);
    // Every chunk drew the same noise, from the same seed; another seed draws other noise.
    const auto noise = stages->record().history.at("fused_diffusion_sampler.noise_init");
    // The long call drew noise once per chunk and the loop above once more per chunk, so three
    // chunks make six draws.
    ASSERT_EQ(noise.size(), 2 * chunks.size());
    for (const auto& drawn : noise) {
        EXPECT_EQ(drawn, noise.front());
    }
    manager.synthesizeIPA(chunks[0], stereo44k(), 0.3f, 0.7f, 43);
    EXPECT_NE(stages->record().inputs.at("fused_diffusion_sampler.noise_init"), noise.front());
}

TEST_F(StyleTTS2ManagerTest, CleanupBetweenTwoChunksEndsTheCallWithNotInitialized) {
    // The old models are destroyed before the new ones are built. Assigning straight from
    // make_unique would build the new set over the same folder while the old one was still alive,
    // and destroy the old one afterwards.
    stages.reset();
    auto gate = std::make_shared<testsupport::PredictionGate>();
    stageOptions.gates = {{"decoder_upsample", gate}};
    stages = std::make_unique<standins::ScriptedStyleTTS2Models>(callerFolder(), stageOptions);
    ready();
    std::string text;
    // One round gives 14 characters of IPA, so 30 rounds make about 420. That is beyond the 255 of
    // one chunk, and the call is sure to have a second chunk to lose.
    for (int i = 0; i < 30; ++i) {
        text += "hello world, ";
    }
    // The call needs a thread of its own because it stops at the gate in the decoder until this
    // thread opens it.
    auto call = std::async(std::launch::async, [&] { manager.synthesize(text, mono24k()); });
    ASSERT_TRUE(gate->waitForArrivals(1));
    // The first chunk is known to be inside the decoder at this point. The gate opens after
    // cleanup() has returned, so the second chunk cannot start before the models are gone.
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    gate->open();
    // The exception was thrown on the other thread; get() throws it again here, where it can be
    // examined.
    const auto error = styleManagerFailure([&] { call.get(); });
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::notInitialized);
    // The first chunk finished with the models it held; the second never started.
    EXPECT_EQ(runsOf("text_encoder_fp16"), 1u);
    EXPECT_EQ(runsOf("decoder_upsample_fp16"), 1u);

    ready();
    EXPECT_FALSE(manager.synthesize("hello", mono24k()).empty());
}

TEST_F(StyleTTS2ManagerTest, AfterCleanupEverySynthesisFailsUntilInitializedAgain) {
    ready();
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(styleManagerFailure([&] { manager.synthesize("hello", mono24k()); }).errorCase(),
              StyleTTS2Error::Case::notInitialized);
    const std::vector<std::int32_t> ids{0, 20};
    EXPECT_EQ(styleManagerFailure([&] {
                  // An empty mel with zero frames is no usable reference either, yet the error
                  // must be notInitialized: the state is checked before the arguments.
                  manager.synthesizeTokenIds(ids, std::span<const float>{}, 0);
              }).errorCase(),
              StyleTTS2Error::Case::notInitialized);
    ready();
    EXPECT_TRUE(manager.isAvailable());
}

TEST_F(StyleTTS2ManagerTest, UnreadableReferencesFailWithTheConvertersDescription) {
    ready();
    const fs::path missing = work.path() / "missing.wav";
    const fs::path empty = work.path() / "empty.wav";
    const fs::path truncated = work.path() / "truncated.wav";
    const fs::path notAudio = work.path() / "notes.wav";
    platform::files::writeAtomically(empty, "");
    const auto wav = audiotest::readBytes(mono24k());
    // A plain WAV header takes 44 bytes, so 30 bytes end inside it and no sample data is left.
    platform::files::writeAtomically(truncated,
                                     std::string(reinterpret_cast<const char*>(wav.data()), 30));
    platform::files::writeAtomically(notAudio, "these are words, not samples");
    for (const auto& reference : {missing, empty, truncated, notAudio}) {
        SCOPED_TRACE(reference.filename().string());
        // The converter is asked about the same file first, so the test checks that its message is
        // passed on in full without fixing the wording for each kind of damage.
        const std::string converterError = testsupport::messageOf<std::exception>(
            [&] { AudioConverter(24000.0).resampleAudioFile(reference); });
        const std::vector<std::int32_t> ids{0, 20};
        for (const auto& call :
             std::vector<std::function<void()>>{[&] { manager.synthesize("hello", reference); },
                                                [&] { manager.synthesizeIPA("həloʊ", reference); },
                                                [&] { manager.synthesizeTokenIds(ids, reference); },
                                                [&] { manager.referenceMel(reference); }}) {
            const auto error = styleManagerFailure(call);
            EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::unsupportedReferenceAudio);
            EXPECT_EQ(std::string(error.what()),
                      "StyleTTS2 reference audio could not be loaded: " + converterError);
        }
    }
    // Four bad files and three synthesis calls each, and still no encoder run: the reference is
    // read before the first model is used.
    EXPECT_EQ(runsOf("text_encoder_fp16"), 0u);
}

TEST_F(StyleTTS2ManagerTest, TextNoCallerShouldSendIsSpokenOrRefusedWithThePhonemizersError) {
    ready();
    // Ill-formed bytes, an emoji, a control character and an accented letter the symbols lack
    // pass the phonemizer as themselves and are dropped by the encoder, leaving their spaces;
    // the words are spoken.
    const auto samples = manager.synthesize("hello\xFF \U0001F600 \x01 e\u0301 Oak", mono24k());
    // The five spaces matter. The encoder drops the symbols it does not know but keeps the
    // separators around them, so four dropped pieces between the two words leave five spaces.
    EXPECT_EQ(stages->record().inputs.at("text_encoder.tokens"), idsOf("həloʊ     oʊk"));
    EXPECT_FALSE(samples.empty());

    // A megabyte of a word nobody knows: refused, quoting its start.
    const std::string unknown(1 << 20, 'q');
    const auto error = styleManagerFailure([&] { manager.synthesize(unknown, mono24k()); });
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::phonemizationFailed);
    EXPECT_EQ(std::string(error.what()),
              "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P (input='" +
                  std::string(40, 'q') + "')");
    // The one run belongs to the first text; the refused word never reached the models.
    EXPECT_EQ(runsOf("text_encoder_fp16"), 1u);
}

}  // namespace
}  // namespace sonavex::tests
